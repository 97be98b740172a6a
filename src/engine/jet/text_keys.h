// Index keys of text: the sort orders Jet 3 General (code page 1252) and
// Jet 4 General Legacy, from their per-character code tables
// (collation/tables.inc).
//
// Both orders ignore case: a capital letter has the codes of its small one,
// so "abc" and "ABC" have the same key, and an accented letter sorts by its
// base letter first and its accent after the whole text.
#ifndef QDPROJECTDB_ENGINE_JET_TEXT_KEYS_H_
#define QDPROJECTDB_ENGINE_JET_TEXT_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdprojectdb::engine::jet {

// How a character takes part in a key.
enum class CollationClass : uint8_t {
    kIgnored = 0,  // leaves no trace
    kSimple,
    kSignificant,  // Jet 3: a letter that may carry an accent, counted for the accents
    kInternational,
    kInternationalExt,  // Jet 4: kana and the like, with a code in the kana part
    kUnprintable,       // Jet 4: no main code, a code in the unprintable part
    kUnprintableExt,    // Jet 4: a modifier of the previous character's extra code
    kSurrogate,         // Jet 4: a half of a surrogate pair
};

// The codes of one character (Jet 3: one stored byte; Jet 4: one UTF-16
// code unit).
struct CollationEntry {
    CollationClass cls = CollationClass::kIgnored;
    uint8_t inlineLength = 0;  // the main part's bytes
    uint8_t inlineBytes[4] = {};
    uint8_t extraLength = 0;  // the extra part's bytes (Jet 3: one, whose low nibble counts)
    uint8_t extra[2] = {};
    uint8_t unprintable = 0;
    uint8_t modifier = 0;
    uint8_t crazy = 0;  // the kana part's 2-bit code
};

CollationEntry Jet3General1252(uint8_t byte);
CollationEntry Jet4GeneralLegacy(char16_t unit);

// Every column key of a value begins with a flag byte: 0x7F ascending, 0x80
// descending.
inline void AppendKeyFlag(bool ascending, std::string* key) {
    key->push_back(ascending ? '\x7F' : '\x80');
}
// Inverts the bytes of key from `from` on, as a descending column stores them.
void InvertKey(std::string* key, size_t from);

// The most characters (Jet 3 bytes, Jet 4 code units) of a text that its key
// holds.
constexpr size_t kMaxKeyCharacters = 255;

// Appends the key of a Jet 3 text, given as its stored code-page bytes: the
// flag byte (0x7F ascending, 0x80 descending), then the text's codes.
void AppendJet3TextKey(std::string_view text, bool ascending, std::string* key);
// Appends the key of a Jet 4 text the same way.
void AppendJet4TextKey(std::u16string_view text, bool ascending, std::string* key);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_TEXT_KEYS_H_
