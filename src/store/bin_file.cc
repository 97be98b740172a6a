// Placeholder file wrapper. Replaced by the real one.
#include "store/bin_file.h"

namespace qdprojectdb::store {

QDDatabaseBinFile::QDDatabaseBinFile(platform::Env& env) : env_(env) {}
QDDatabaseBinFile::~QDDatabaseBinFile() = default;
Result QDDatabaseBinFile::Open(std::string_view path) {
    return env_.NewFile(path, platform::OpenMode::kExisting, &file_).ok() ? DBERR_NONE
                                                                          : DBERR_FILE_OPEN;
}
Result QDDatabaseBinFile::Create(std::string_view) { return DBERR_FILE_CREATE; }
Result QDDatabaseBinFile::Read(void*, int32_t*) { return DBERR_FILE_READ; }
Result QDDatabaseBinFile::Write(const void*, int32_t) { return DBERR_WRITE; }
Result QDDatabaseBinFile::Seek(int32_t) { return DBERR_FILE_SEEK; }
int32_t QDDatabaseBinFile::GetLength() { return -9; }
Result QDDatabaseBinFile::SetLength(uint32_t) { return DBERR_WRITE; }
Result QDDatabaseBinFile::Close() {
    if (!file_) return DBERR_NONE;
    Result result = file_->Close();
    file_.reset();
    return result.ok() ? DBERR_NONE : DBERR_FILE_CLOSE;
}
Result QDDatabaseBinFile::CopyProjectTree(std::string_view, std::string_view, int32_t) {
    return DBERR_FILE_NOT_FOUND;
}
Result QDDatabaseBinFile::RemoveProjectTree(std::string_view) { return DBERR_NOT_FOUND; }
Result QDDatabaseBinFile::Remove(std::string_view, platform::Env&) { return DBERR_REMOVE; }
Result QDDatabaseBinFile::CreateFolderChain(std::string_view, platform::Env&) {
    return DBERR_FOLDER_CREATE;
}
std::string QDDatabaseBinFile::JoinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    joined += '\\';
    joined += name;
    return joined;
}
Result GetDriveFreeBytes(std::string_view folder, uint64_t* freeBytes, platform::Env& env) {
    return env.GetFreeBytes(folder, freeBytes) ? DBERR_NONE : DBERR_WRITE;
}

}  // namespace qdprojectdb::store
