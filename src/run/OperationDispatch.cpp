/*
 * Picks a worker's operation from its mode, station and two flags, and turns an operation into a
 * printable name; both are plain switches without shared state.
 */
#include "run/OperationDispatch.h"

#include "device/StationHelpers.h"

WorkerOperation ChooseOperation(int runMode, int testStation, bool onlyDoIsp, bool supportedController) {
  // Tested first, so an unsupported controller gets None even for a listed pair.
  if (!supportedController) return WorkerOperation::None;
  switch (runMode) {
    case 1:
      switch (testStation) {
        case kStationEraseAll: return WorkerOperation::EraseAll;
        case kStationRDT:
        case kStationRDTResult:
        case kStationReRDT: return WorkerOperation::RDT;
        // The only place where onlyDoIsp counts; the erase and burn-in stations above keep their
        // operation when it is set.
        default: return onlyDoIsp ? WorkerOperation::UpdateFW : WorkerOperation::MP;
      }
    case 4:
      switch (testStation) {
        case kStationRDTResult: return WorkerOperation::ZeroMBCheck;
        case kStationUpdateFW: return WorkerOperation::UpdateFWByISP;
        default: return WorkerOperation::QC;
      }
    case 10: return testStation == kStationRDTResult ? WorkerOperation::RDTResult : WorkerOperation::None;
    default: return WorkerOperation::None;
  }
}

const char* OperationName(WorkerOperation operation) {
  switch (operation) {
    case WorkerOperation::MP: return "DoMP";
    case WorkerOperation::QC: return "DoQC";
    case WorkerOperation::EraseAll: return "DoEraseAll";
    case WorkerOperation::RDT: return "DoRDT";
    case WorkerOperation::ZeroMBCheck: return "Do0MBCheck";
    case WorkerOperation::UpdateFW: return "DoUpdateFW";
    case WorkerOperation::RDTResult: return "DoRDTResult";
    case WorkerOperation::UpdateFWByISP: return "DoUpdateFWByISP";
    // None is listed instead of a default, so a compiler that checks enum switches can report an
    // enumerator added without a name.
    case WorkerOperation::None: break;
  }
  return "none";
}
