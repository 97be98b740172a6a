// The system's registry as both DLLs use it: every key in the 32-bit view,
// where a 32-bit installation writes the product's keys, so that the 64-bit
// DLL finds them too. Read and written here with the system's own calls in
// each view, as an installer of either kind would.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/registry.h"
#include "platform/windows_parts.h"

namespace qdprojectdb::platform {
namespace {

constexpr char kKey[] = "SOFTWARE\\QdprojectdbTests\\Views";
constexpr char kParent[] = "SOFTWARE\\QdprojectdbTests";

// Whether the system has a 64-bit view beside the 32-bit one.
bool HasTwoViews() {
#if defined(_WIN64)
    return true;
#else
    BOOL wow = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow) && wow;
#endif
}

// The value in one view ("<none>" when it is not there).
std::string ValueIn(REGSAM view, const char* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | view, &key) !=
        ERROR_SUCCESS) {
        return "<none>";
    }
    char data[64] = {};
    DWORD size = sizeof data - 1;
    const LONG status =
        ::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    (void)::RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(data) : "<none>";
}

bool SetIn(REGSAM view, const char* name, const char* value) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG status = ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                         static_cast<DWORD>(std::strlen(value) + 1));
    (void)::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void RemoveIn(REGSAM view) {
    (void)::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kKey, view, 0);
    (void)::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kParent, view, 0);
}

class SystemRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseFile(""), 0);  // the system's own registry
        RemoveIn(KEY_WOW64_32KEY);
        RemoveIn(KEY_WOW64_64KEY);
        if (!SetIn(KEY_WOW64_32KEY, "Probe", "x")) {
            GTEST_SKIP() << "HKEY_LOCAL_MACHINE cannot be written by this user";
        }
    }
    void TearDown() override {
        RemoveIn(KEY_WOW64_32KEY);
        RemoveIn(KEY_WOW64_64KEY);
    }
};

TEST_F(SystemRegistry, EveryCallWorksInTheThirtyTwoBitView) {
    // What a 32-bit installer wrote is found, by the reads of both kinds.
    ASSERT_TRUE(SetIn(KEY_WOW64_32KEY, "InstallPath", "C:\\Installed\\"));
    std::string value;
    EXPECT_EQ(RegistryGetValue(kKey, "InstallPath", &value), 0);
    EXPECT_EQ(value, "C:\\Installed\\");
    std::unique_ptr<RegistryKey> key;
    ASSERT_TRUE(Env::Default().OpenRegistryKey(kKey, &key));
    char buffer[64];
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(key->QueryValue("InstallPath", buffer, &size));
    EXPECT_STREQ(buffer, "C:\\Installed\\");

    // What the library writes lands there too, never in the 64-bit view.
    ASSERT_EQ(RegistrySetValue(kKey, "ProjectDataBaseName", "Projects"), 0);
    EXPECT_EQ(ValueIn(KEY_WOW64_32KEY, "ProjectDataBaseName"), "Projects");
    if (HasTwoViews()) {
        EXPECT_EQ(ValueIn(KEY_WOW64_64KEY, "ProjectDataBaseName"), "<none>");
        // A value of the 64-bit view alone is not the product's.
        ASSERT_TRUE(SetIn(KEY_WOW64_64KEY, "Only64", "y"));
        EXPECT_EQ(RegistryGetValue(kKey, "Only64", &value), 2);
    }

    EXPECT_EQ(RegistryDeleteValue(kKey, "InstallPath"), 0);
    EXPECT_EQ(ValueIn(KEY_WOW64_32KEY, "InstallPath"), "<none>");
    EXPECT_EQ(RegistryDeleteKey(kParent), 0);
    EXPECT_EQ(ValueIn(KEY_WOW64_32KEY, "ProjectDataBaseName"), "<none>");
    if (HasTwoViews()) {
        EXPECT_EQ(ValueIn(KEY_WOW64_64KEY, "Only64"), "y");
    }
}

}  // namespace
}  // namespace qdprojectdb::platform
