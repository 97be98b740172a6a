/*
 * Turns text into index key bytes, driven by the per-character tables. Each append function trims
 * the text, looks its characters up one by one as a CollationEntry, writes the main codes straight
 * into the caller's key and gathers accents and other secondary codes in side buffers. Those
 * follow after the loop, so they count only where the main codes are equal. A descending key is
 * built like an ascending one and then inverted behind its flag byte. Nothing is kept between
 * calls, and what key already holds stays untouched.
 */
#include "engine/jet/text_keys.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace qdprojectdb::engine::jet {
namespace {

struct Jet3Collation {
    uint8_t cls;
    uint8_t inlineLength;
    uint8_t inlineBytes[2];
    uint8_t extra;
};

// A run of consecutive code units that share all their codes but the main one, which rises by one
// per unit from inlineFirst.
struct Jet4CollationRun {
    uint16_t first;
    uint16_t count;
    uint8_t cls;
    uint8_t inlineLength;
    uint32_t inlineFirst;
    uint8_t extraLength;
    uint8_t extra[2];
    uint8_t unprintable;
    uint8_t modifier;
    uint8_t crazy;
};

#include "engine/jet/collation/tables.inc"

// The bytes a key is made of for a text: the first characters, without
// trailing spaces.
template <typename Char>
std::basic_string_view<Char> KeyedPart(std::basic_string_view<Char> text) {
    // Cutting comes before trimming, so a space that the cut leaves at the end goes too. A text of
    // spaces alone becomes empty.
    text = text.substr(0, kMaxKeyCharacters);
    while (!text.empty() && text.back() == Char(' ')) text.remove_suffix(1);
    return text;
}

void AppendBytes(const uint8_t* bytes, size_t n, std::string* out) {
    out->append(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace

// Callers pass the position just after the flag byte, which already differs by direction and must
// not be inverted.
void InvertKey(std::string* key, size_t from) {
    for (size_t i = from; i < key->size(); ++i) (*key)[i] = static_cast<char>(~(*key)[i]);
}

CollationEntry Jet3General1252(uint8_t byte) {
    const Jet3Collation& c = kJet3General1252[byte];
    CollationEntry entry;
    entry.cls = static_cast<CollationClass>(c.cls);
    entry.inlineLength = c.inlineLength;
    entry.inlineBytes[0] = c.inlineBytes[0];
    entry.inlineBytes[1] = c.inlineBytes[1];
    if (entry.cls == CollationClass::kInternational) {
        entry.extraLength = 1;
        entry.extra[0] = c.extra;
    }
    return entry;
}

// Stepping back from upper_bound's result needs the table sorted by first and its first run to
// begin at unit 0; otherwise the pointer would land before the array.
CollationEntry Jet4GeneralLegacy(char16_t unit) {
    // The last run that begins at or before unit; the runs cover every unit.
    const auto* run =
        std::upper_bound(std::begin(kJet4GeneralLegacy), std::end(kJet4GeneralLegacy), unit,
                         [](char16_t u, const Jet4CollationRun& r) { return u < r.first; }) -
        1;
    CollationEntry entry;
    entry.cls = static_cast<CollationClass>(run->cls);
    entry.inlineLength = run->inlineLength;
    // With first 0x61 and inlineFirst 0x60, unit 0x63 would get the code 0x62.
    const uint32_t code = run->inlineFirst + static_cast<uint32_t>(unit - run->first);
    for (uint8_t i = 0; i < entry.inlineLength; ++i) {
        // High byte first, so that comparing bytes orders codes as numbers: 0x1234 in two bytes is
        // 12 34. inlineLength must not exceed the 4 bytes of inlineBytes.
        entry.inlineBytes[i] = static_cast<uint8_t>(code >> (8 * (entry.inlineLength - 1 - i)));
    }
    entry.extraLength = run->extraLength;
    entry.extra[0] = run->extra[0];
    entry.extra[1] = run->extra[1];
    entry.unprintable = run->unprintable;
    entry.modifier = run->modifier;
    entry.crazy = run->crazy;
    return entry;
}

void AppendJet3TextKey(std::string_view text, bool ascending, std::string* key) {
    AppendKeyFlag(ascending, key);
    const size_t start = key->size();
    // The accents go to a part of nibbles after the main codes: for each
    // accented letter, one nibble 2 per accentable letter since the last
    // accented one, then the accent's own nibble.
    std::vector<uint8_t> nibbles;
    size_t significant = 0;
    for (const char c : KeyedPart(text)) {
        const CollationEntry e = Jet3General1252(static_cast<uint8_t>(c));
        AppendBytes(e.inlineBytes, e.inlineLength, key);
        if (e.cls == CollationClass::kSignificant) {
            ++significant;
        } else if (e.cls == CollationClass::kInternational) {
            // Letters after the last accented one are never written. One significant letter, then
            // an accent nibble 3, gives 2 3; framed 0 2 3 0, that is the bytes 02 30.
            nibbles.insert(nibbles.end(), significant, 2);
            significant = 0;
            nibbles.push_back(e.extra[0] & 0x0F);
        }
    }
    if (nibbles.empty()) {
        key->push_back('\0');
    } else {
        // Framed by a nibble 0 on both sides, high nibble first.
        nibbles.insert(nibbles.begin(), 0);
        nibbles.push_back(0);
        // Two nibbles fill a byte, so an odd count needs one more 0: 0 3 0 becomes 03 00.
        if (nibbles.size() % 2 != 0) nibbles.push_back(0);
        for (size_t i = 0; i < nibbles.size(); i += 2) {
            key->push_back(static_cast<char>((nibbles[i] << 4) | nibbles[i + 1]));
        }
    }
    // The ending is inverted with the rest: a final 00 becomes FF.
    if (!ascending) InvertKey(key, start);
}

void AppendJet4TextKey(std::u16string_view text, bool ascending, std::string* key) {
    AppendKeyFlag(ascending, key);
    const size_t start = key->size();
    // Four parts: the main codes (written straight into key), the extra
    // codes of accents (one entry per character before the last accented
    // one, 02 for none), the kana codes, and the unprintable characters
    // with their positions.
    std::string extra;
    // Counts characters, not bytes: one entry may take two bytes of extra.
    size_t extraEntries = 0;
    bool extraBeginsWithModifier = false;
    std::vector<uint8_t> kana;
    std::string unprintable;
    size_t pos = 0;  // characters with main codes so far
    // Lines the next entry up with its character: an accent on the third character (pos 2) is
    // preceded by 02 02.
    auto padExtra = [&](size_t entries) {
        while (extraEntries < entries) {
            extra.push_back('\x02');
            ++extraEntries;
        }
    };
    for (const char16_t unit : KeyedPart(text)) {
        const CollationEntry e = Jet4GeneralLegacy(unit);
        switch (e.cls) {
            case CollationClass::kIgnored:
                break;
            case CollationClass::kSimple:
            case CollationClass::kSignificant:
                AppendBytes(e.inlineBytes, e.inlineLength, key);
                ++pos;
                break;
            case CollationClass::kInternational:
            case CollationClass::kInternationalExt:
            case CollationClass::kSurrogate:
                AppendBytes(e.inlineBytes, e.inlineLength, key);
                // Without an extra code no entry is made here; a later padExtra fills the gap with
                // 02.
                if (e.extraLength > 0) {
                    padExtra(pos);
                    AppendBytes(e.extra, e.extraLength, &extra);
                    ++extraEntries;
                }
                if (e.cls == CollationClass::kInternationalExt) kana.push_back(e.crazy);
                ++pos;
                break;
            case CollationClass::kUnprintable: {
                // The position counts the bytes of extra, plus the characters that have no entry
                // there yet. At pos 3 with extra empty, q is 3 and where is 0x8013; with one
                // two-byte entry for the first character, q is 2 + 2 = 4 and where is 0x8017.
                const size_t q = extra.empty() ? pos
                                               : extra.size() + (pos - extraEntries) -
                                                     (extraBeginsWithModifier ? 1 : 0);
                const uint32_t where = (7 + 4 * static_cast<uint32_t>(q)) | 0x8000;
                unprintable.push_back(static_cast<char>(where >> 8));
                unprintable.push_back(static_cast<char>(where));
                unprintable.push_back('\x06');
                unprintable.push_back(static_cast<char>(e.unprintable));
                break;
            }
            case CollationClass::kUnprintableExt:
                // Padding makes the last entry that of the previous character, so the modifier is
                // added to it: 02 and 0x10 give 0x12. If extra is still empty, no character with a
                // main code came before; the modifier then stands alone, uncounted in
                // extraEntries, which is why the position above takes one off.
                padExtra(pos);
                if (!extra.empty()) {
                    extra.back() =
                        static_cast<char>(static_cast<uint8_t>(extra.back()) + e.modifier);
                } else {
                    extra.push_back(static_cast<char>(e.modifier));
                    extraBeginsWithModifier = true;
                }
                break;
        }
    }
    key->push_back('\x01');
    while (!extra.empty() && static_cast<uint8_t>(extra.back()) <= 0x02) extra.pop_back();
    // Trimming may have emptied extra; a text with no secondary codes left ends in just 01 00.
    if (!extra.empty() || !kana.empty() || !unprintable.empty()) {
        key->append(extra);
        if (!kana.empty() || !unprintable.empty()) key->append("\x01\x01", 2);
        if (!kana.empty()) {
            while (!kana.empty() && kana.back() == 3) kana.pop_back();
            // Three 2-bit codes go into a byte below the top bit, the first one highest; codes 2
            // and 1 alone give 0x80 | 0x20 | 0x04 = 0xA4.
            for (size_t i = 0; i < kana.size(); i += 3) {
                uint8_t packed = 0x80 | static_cast<uint8_t>(kana[i] << 4);
                if (i + 1 < kana.size()) packed |= static_cast<uint8_t>(kana[i + 1] << 2);
                if (i + 2 < kana.size()) packed |= kana[i + 2];
                key->push_back(static_cast<char>(packed));
            }
            // Written even when the trimming above removed every kana code, as the test for kana
            // came before it.
            key->append("\xFF\x02\x80\xFF\x80", 5);
            if (!unprintable.empty()) key->push_back('\xFF');
        }
        if (!unprintable.empty()) {
            key->push_back('\x01');
            key->append(unprintable);
        }
    }
    key->push_back('\0');
    if (!ascending) {
        InvertKey(key, start);
        // The inverted terminator is FF, so a plain 00 follows it: a descending key ends in FF 00.
        key->push_back('\0');
    }
}

}  // namespace qdprojectdb::engine::jet
