// The column properties of a Jet table (its catalog row's LvProp) as the
// schema reads them: Required and DefaultValue of the columns they name, in
// the Jet 4 and the Jet 3 form, and blobs that cannot be read left unread.
#include "engine/jet/jet_schema.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/jet/jet_file.h"
#include "platform/env.h"

namespace qdprojectdb::engine::jet {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const JetFile> OpenCorpusFile(const char* name) {
    const fs::path path = fs::path(QD_JET_DATA_DIR) / "corpus" / name;
    std::unique_ptr<platform::File> file;
    if (!platform::Env::Default().OpenForReading(path.string(), &file).ok()) return nullptr;
    return JetFile::Open(std::move(file));
}

void Put16(std::string* out, size_t value) {
    out->push_back(static_cast<char>(value & 0xff));
    out->push_back(static_cast<char>((value >> 8) & 0xff));
}

void Put32(std::string* out, size_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// Text as the file stores it: Jet 4 UCS-2 (ASCII here), Jet 3 bytes.
std::string Stored(bool jet3, const std::string& text) {
    if (jet3) return text;
    std::string out;
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

struct Property {
    int name;  // index into the names block
    uint8_t type;
    std::string value;
};

// A blob with the names Required and DefaultValue and one column block.
std::string Blob(bool jet3, const std::string& column, const std::vector<Property>& values) {
    std::string names;
    for (const char* name : {"Required", "DefaultValue"}) {
        const std::string stored = Stored(jet3, name);
        Put16(&names, stored.size());
        names += stored;
    }
    std::string block;
    const std::string object = Stored(jet3, column);
    Put32(&block, 6 + object.size());
    Put16(&block, object.size());
    block += object;
    for (const Property& p : values) {
        Put16(&block, 8 + p.value.size());
        block.push_back('\0');
        block.push_back(static_cast<char>(p.type));
        Put16(&block, static_cast<size_t>(p.name));
        Put16(&block, p.value.size());
        block += p.value;
    }
    std::string blob(jet3 ? std::string("KKD\0", 4) : std::string("MR2\0", 4));
    Put32(&blob, 6 + names.size());
    Put16(&blob, 0x0080);
    blob += names;
    Put32(&blob, 6 + block.size());
    Put16(&blob, 0x0001);
    blob += block;
    return blob;
}

TableSchema TwoFields() {
    TableSchema schema;
    schema.fields.resize(2);
    schema.fields[0].name = "Count";
    schema.fields[1].name = "Other";
    schema.fieldPropertiesRead = false;
    return schema;
}

TEST(JetFieldProperties, RequiredAndDefaultOfTheColumnTheyName) {
    for (const char* name : {"testV2000.mdb", "testV1997.mdb"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<const JetFile> file = OpenCorpusFile(name);
        if (file == nullptr) GTEST_SKIP() << "no Jet test data in " << QD_JET_DATA_DIR;
        const bool jet3 = file->jet3();
        // The column's name in another case, as Access compares them.
        const std::string blob =
            Blob(jet3, "COUNT", {{0, 0x01, std::string(1, '\xff')}, {1, 0x0A, Stored(jet3, "=5")}});
        TableSchema schema = TwoFields();
        ASSERT_TRUE(ApplyFieldProperties(*file, blob, &schema));
        EXPECT_TRUE(schema.fieldPropertiesRead);
        EXPECT_TRUE(schema.fields[0].required);
        EXPECT_TRUE(schema.fields[0].hasDefault);
        EXPECT_EQ(schema.fields[0].defaultValue, "=5");
        EXPECT_FALSE(schema.fields[1].required);
        EXPECT_FALSE(schema.fields[1].hasDefault);

        // A blob cut anywhere, or naming a property it does not list, is
        // not read: the schema stays as it was.
        // (A cut between blocks leaves a whole blob of fewer blocks.)
        const size_t namesEnd =
            4 + (static_cast<unsigned char>(blob[4]) | static_cast<unsigned char>(blob[5]) << 8);
        std::vector<std::string> damaged;
        for (size_t cut = 0; cut < blob.size(); ++cut) {
            if (cut != 4 && cut != namesEnd) damaged.push_back(blob.substr(0, cut));
        }
        damaged.push_back(Blob(jet3, "Count", {{2, 0x01, "\x01"}}));
        damaged.push_back("XYZ" + blob.substr(3));
        for (const std::string& bad : damaged) {
            TableSchema untouched = TwoFields();
            EXPECT_FALSE(ApplyFieldProperties(*file, bad, &untouched)) << bad.size();
            EXPECT_FALSE(untouched.fieldPropertiesRead);
            EXPECT_FALSE(untouched.fields[0].required);
        }
    }
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
