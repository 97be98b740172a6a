// The failures that tests can ask of the engine (EngineFaults).
#include <atomic>

#include "engine/engine.h"

namespace qdprojectdb::engine {
namespace {

// Each flag is atomic on its own, so one thread may set it while another reads it without a data
// race.
std::atomic<bool> faultInitialization{false};
std::atomic<bool> faultWorkspaceClose{false};
std::atomic<bool> faultRecordsetClose{false};

}  // namespace

// Overwrites the flags one store at a time: a reader running meanwhile can see a mix of old and
// new.
void SetEngineFaultsForTesting(const EngineFaults& faults) {
    faultInitialization = faults.initialization;
    faultWorkspaceClose = faults.workspaceClose;
    faultRecordsetClose = faults.recordsetClose;
}

EngineFaults CurrentEngineFaults() {
    EngineFaults faults;
    faults.initialization = faultInitialization;
    faults.workspaceClose = faultWorkspaceClose;
    faults.recordsetClose = faultRecordsetClose;
    return faults;
}

}  // namespace qdprojectdb::engine
