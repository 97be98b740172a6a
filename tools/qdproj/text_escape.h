// The one escaping of qdproj: how bytes of names, paths, messages and values
// are shown as text for people and as JSON and CSV for scripts. Every
// command shows the same bytes the same way, on a terminal or not. Pure
// functions over bytes, so that the rules are tested without the tool.
#ifndef QDPROJ_TEXT_ESCAPE_H_
#define QDPROJ_TEXT_ESCAPE_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace qdproj {

// Where escaped text goes: a string, or a stream written in pieces so that a
// large value is never escaped whole in memory.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Append(std::string_view bytes) = 0;
    void Append(char c) { Append(std::string_view(&c, 1)); }
    // Room for the text of one value before it is escaped into the sink,
    // kept from value to value.
    std::string& Scratch() {
        scratch_.clear();
        return scratch_;
    }

private:
    std::string scratch_;
};

class StringSink : public Sink {
public:
    explicit StringSink(std::string* text) : text_(text) {}
    void Append(std::string_view bytes) override { text_->append(bytes); }
    using Sink::Append;

private:
    std::string* text_;
};

// Writes to a stdio stream through a buffer of a fixed size.
class StreamSink : public Sink {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream), buffer_(new char[kBufferBytes]) {}
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;
    ~StreamSink() override { Flush(); }
    void Append(std::string_view bytes) override;
    using Sink::Append;
    void Flush();

private:
    static constexpr size_t kBufferBytes = 64 * 1024;
    std::FILE* stream_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// Bytes for people: printable ASCII and well-formed UTF-8 characters stand
// as they are, a backslash is doubled, every other byte (control
// characters, C1 controls, DEL, bytes that are not UTF-8) becomes \xNN. So
// that the text stays on its line and reads back unambiguously.
std::string Printable(std::string_view bytes);
void AppendPrintable(std::string_view bytes, Sink* out);

// As Printable, cut to at most width characters (an escape counting as its
// four): a longer text ends in "..." within the width. Reads the bytes only
// as far as the cut; width 0 cuts nothing.
std::string PrintableCut(std::string_view bytes, size_t width);

// A path of the system's for people: as Printable, except that on Windows,
// where '\' is the separator and never part of a name, it stands single.
std::string PrintablePath(std::string_view path);

// Bytes as a JSON string literal, quotes included. Well-formed UTF-8 stands
// as its characters; '"', '\' and the control characters U+0000-U+001F,
// U+007F-U+009F are escaped as \" \\ \uNNNN of their code point; a byte
// that is not part of well-formed UTF-8 becomes U+FFFD (where the exact
// bytes matter, they travel beside the text in hex).
std::string JsonString(std::string_view bytes);
void AppendJsonString(std::string_view bytes, Sink* out);

// Lower-case hex of the bytes, two digits each.
std::string Hex(std::string_view bytes);
void AppendHex(std::string_view bytes, Sink* out);

// A CSV field (RFC 4180): the bytes as they are, in double quotes (a quote
// doubled) when they hold the separator, a quote, any control character
// (NUL, CR and LF among them) or a blank at either end.
void AppendCsvField(std::string_view bytes, char separator, Sink* out);

}  // namespace qdproj

#endif  // QDPROJ_TEXT_ESCAPE_H_
