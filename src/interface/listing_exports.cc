// What hosts need to show listing records as the library's own tool does:
// the words of the file type codes and the fields of a FAT stamp.
#include <cstdint>

#include "qdprojectdb/qdprojectdb.h"

namespace {

// The words of the codes that mean the same in every listing.
const char* CommonTypeWord(uint16_t type) {
    switch (type) {
        case 0:
            return "none";
        case 1:
            return "program";
        case 2:
            return "parameter";
        case 3:
            return "device comment";
        case 4:
            return "device memory";
        case 5:
            return "device initial value";
        case 6:
            return "sampling trace";
        case 7:
            return "status latch";
        case 8:
            return "program trace";
        case 10:
            return "other";
        case 11:
            return "SFC trace";
        case 12:
            return "trace";
    }
    return nullptr;
}

constexpr int32_t kProjectListing = 0;

}  // namespace

extern "C" {

QDPROJECTDB_API const char* QDPROJECTDB_CALL QDFileTypeWord(uint16_t type, int32_t listing) {
    if (type == 9) {
        if (listing == kProjectListing) return "MXF file";
        if (listing == DB_APP_CEDAR) return "CQF file";
    }
    if (type == 13) {
        if (listing == DB_APP_MAPLE) return "SFC program";
        if (listing == DB_APP_BIRCH) return "block program";
    }
    return CommonTypeWord(type);
}

QDPROJECTDB_API void QDPROJECTDB_CALL QDFatStampFields(uint16_t date, uint16_t time,
                                                       QDFATSTAMP* stamp) {
    if (stamp == nullptr) return;
    stamp->year = 1980 + (date >> 9);
    stamp->month = (date >> 5) & 0x0f;
    stamp->day = date & 0x1f;
    stamp->hour = time >> 11;
    stamp->minute = (time >> 5) & 0x3f;
    stamp->second = (time & 0x1f) * 2;
}

}  // extern "C"
