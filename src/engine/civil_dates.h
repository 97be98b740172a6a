// Civil dates of the proleptic Gregorian calendar as day numbers, for the
// engine's dates (days since 1899-12-30, the time as the fraction).
#ifndef QDPROJECTDB_ENGINE_CIVIL_DATES_H_
#define QDPROJECTDB_ENGINE_CIVIL_DATES_H_

#include <cstdint>

namespace qdprojectdb::engine {

// Days from 1899-12-30, the engine's day 0, to 1970-01-01.
constexpr int64_t kDaysTo1970 = 25569;

// Days from 1970-01-01 to a civil date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// The civil date of a day counted from 1970-01-01.
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

}  // namespace qdprojectdb::engine

#endif  // QDPROJECTDB_ENGINE_CIVIL_DATES_H_
