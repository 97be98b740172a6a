// The escaping rules of qdproj's output.
#include "text_escape.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qdproj {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7f; }

// The length of the well-formed UTF-8 sequence of a character beyond ASCII
// at the start of bytes, with its code point in *code; 0 when there is none.
size_t Utf8Length(std::string_view bytes, uint32_t* code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t value = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u) return 0;
        value = (value << 6) | (byte(i) & 0x3fu);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10ffff) return 0;
    if (value >= 0xd800 && value <= 0xdfff) return 0;  // surrogates
    *code = value;
    return length;
}

bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

// Walks the bytes as the text rule sees them: each unit is either a run of
// characters that stand as they are or one escape, with its width in
// characters, and whether it stands for itself (a run of the input) or for
// one byte. unit(text, width, stands) returns false to stop.
template <typename Unit>
void WalkPrintable(std::string_view bytes, bool doubleBackslash, Unit unit) {
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        uint32_t code = 0;
        size_t length = 0;
        if (IsPrintableAscii(byte)) {
            if (byte == '\\' && doubleBackslash) {
                if (!unit(std::string_view("\\\\"), 2, false)) return;
                ++i;
                continue;
            }
            length = 1;
        } else if ((length = Utf8Length(bytes.substr(i), &code)) != 0 && IsControl(code)) {
            length = 0;
        }
        if (length == 0) {
            char escape[4] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0f]};
            if (!unit(std::string_view(escape, 4), 4, false)) return;
            ++i;
            continue;
        }
        if (!unit(bytes.substr(i, length), 1, true)) return;
        i += length;
    }
}

void AppendPrintableAs(std::string_view bytes, bool doubleBackslash, Sink* out) {
    // Runs of bytes that stand go out in one piece.
    size_t runStart = 0;
    size_t runEnd = 0;
    WalkPrintable(bytes, doubleBackslash, [&](std::string_view text, size_t, bool stands) {
        if (stands) {
            runEnd += text.size();
            return true;
        }
        out->Append(bytes.substr(runStart, runEnd - runStart));
        out->Append(text);
        // The escape stands for one byte of the input.
        runEnd += 1;
        runStart = runEnd;
        return true;
    });
    out->Append(bytes.substr(runStart, runEnd - runStart));
}

}  // namespace

void StreamSink::Append(std::string_view bytes) {
    if (used_ + bytes.size() > kBufferBytes) {
        Flush();
        if (bytes.size() > kBufferBytes) {
            std::fwrite(bytes.data(), 1, bytes.size(), stream_);
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void StreamSink::Flush() {
    if (used_ != 0) std::fwrite(buffer_.get(), 1, used_, stream_);
    used_ = 0;
}

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        uint32_t code = 0;
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        } else if (size_t length = Utf8Length(bytes.substr(i), &code); length != 0) {
            i += length;
        } else {
            return false;
        }
    }
    return true;
}

void AppendPrintable(std::string_view bytes, Sink* out) { AppendPrintableAs(bytes, true, out); }

std::string Printable(std::string_view bytes) {
    std::string text;
    StringSink sink(&text);
    AppendPrintable(bytes, &sink);
    return text;
}

std::string PrintableCut(std::string_view bytes, size_t width) {
    std::string text;
    if (width == 0) return Printable(bytes);
    constexpr size_t kEllipsis = 3;
    size_t characters = 0;
    size_t keep = 0;  // of text, when the cut comes
    bool cut = false;
    WalkPrintable(bytes, true, [&](std::string_view unit, size_t unitWidth, bool) {
        if (characters + unitWidth > width) {
            cut = true;
            return false;
        }
        text.append(unit);
        characters += unitWidth;
        if (characters + kEllipsis <= width) keep = text.size();
        return true;
    });
    if (!cut) return text;
    text.resize(keep);
    return text + "...";
}

std::string PrintablePath(std::string_view path) {
    std::string text;
    StringSink sink(&text);
#if defined(_WIN32)
    AppendPrintableAs(path, false, &sink);
#else
    AppendPrintableAs(path, true, &sink);
#endif
    return text;
}

void AppendJsonString(std::string_view bytes, Sink* out) {
    out->Append('"');
    size_t runStart = 0;
    const auto flushRun = [&](size_t end) { out->Append(bytes.substr(runStart, end - runStart)); };
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        uint32_t code = byte;
        size_t length = byte < 0x80 ? 1 : Utf8Length(bytes.substr(i), &code);
        if (length != 0 && !IsControl(code) && code != '"' && code != '\\') {
            i += length;  // stands as it is
            continue;
        }
        flushRun(i);
        if (length == 0) {
            out->Append("\\ufffd");  // no character: the bytes go beside in hex
            length = 1;
        } else if (code == '"' || code == '\\') {
            out->Append('\\');
            out->Append(static_cast<char>(code));
        } else {
            const char escape[6] = {
                '\\', 'u', '0', '0', kHexDigits[code >> 4], kHexDigits[code & 0x0f]};
            out->Append(std::string_view(escape, 6));
        }
        i += length;
        runStart = i;
    }
    flushRun(bytes.size());
    out->Append('"');
}

std::string JsonString(std::string_view bytes) {
    std::string text;
    StringSink sink(&text);
    AppendJsonString(bytes, &sink);
    return text;
}

void AppendHex(std::string_view bytes, Sink* out) {
    char piece[512];
    size_t used = 0;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        piece[used++] = kHexDigits[byte >> 4];
        piece[used++] = kHexDigits[byte & 0x0f];
        if (used == sizeof piece) {
            out->Append(std::string_view(piece, used));
            used = 0;
        }
    }
    out->Append(std::string_view(piece, used));
}

std::string Hex(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    StringSink sink(&text);
    AppendHex(bytes, &sink);
    return text;
}

void AppendCsvField(std::string_view bytes, char separator, Sink* out) {
    // One pass: the bytes up to the first that needs quotes are plain, and
    // only those from there on are looked at again for quotes to double.
    static constexpr std::array<bool, 256> kQuoted = [] {
        std::array<bool, 256> quoted{};
        for (size_t byte = 0; byte < 0x20; ++byte) quoted[byte] = true;
        quoted['"'] = true;
        quoted[0x7f] = true;
        return quoted;
    }();
    const auto needsQuotes = [separator](char c) {
        return kQuoted[static_cast<unsigned char>(c)] || c == separator;
    };
    size_t first = 0;
    if (bytes.empty() || (bytes.front() != ' ' && bytes.back() != ' ')) {
        while (first < bytes.size() && !needsQuotes(bytes[first])) ++first;
        if (first == bytes.size()) {
            out->Append(bytes);
            return;
        }
    }
    out->Append('"');
    size_t start = 0;
    for (size_t i = first; i < bytes.size(); ++i) {
        if (bytes[i] != '"') continue;
        out->Append(bytes.substr(start, i + 1 - start));
        out->Append('"');
        start = i + 1;
    }
    out->Append(bytes.substr(start));
    out->Append('"');
}

}  // namespace qdproj
