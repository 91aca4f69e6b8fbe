// The reads of the application's catalog commands on the fixture rows (sql/<dialect>/fixture.sql), with the
// number of rows each gives: the same on every dialect.
#pragma once

#include <cstddef>
#include <vector>

namespace dataobjects::testing {

struct ApplicationRead {
  const char* app;
  const char* command;
  const char* path;  // the parameter node, as the data classes pass it
  const char* request;
  size_t rows;  // rows of the first result
};

inline const std::vector<ApplicationRead>& ApplicationReads() {
  static const std::vector<ApplicationRead> reads = {
      {"Tessaly", "NonMOSQSEL", "NonMOSQ", "<NonMOSQ UPC='W1AAA1' MPC='A'/>", 2},
      {"Tessaly", "NonMOSQSEL", "NonMOSQ", "<NonMOSQ UPC='W1AA00'/>", 7},
      {"Tessaly", "NonMOSQTrackingSEL", "NonMOSQ", "<NonMOSQ/>", 4},
      {"Tessaly", "NonMOSQStatistics", "NonMOSQ", "<NonMOSQ UPC='W1AAA0' MPC='A'/>", 2},
      {"TessalySIDPERS", "SIDPERS_NonMOSQSummarySEL", "NonMOSQ", "<NonMOSQ/>", 4},
      {"Tessaly", "TrainingPlansSEL", "TrainingPlan", "<TrainingPlan UPC='W1AA00' Login='u' ActionPlanIncomplete='1'/>", 3},
      {"Tessaly", "TrainingPlansSEL", "TrainingPlan", "<TrainingPlan UPC='W1AA00' Login='u'/>", 6},
      {"Tessaly", "ATRRSByOrgSEL", "ATRRS", "<ATRRS UPC='W1AAA0' Login='u'/>", 9},
      {"Tessaly", "ATRRSViewSEL", ".", "<ATRRS Login='u' Category='ATRRSQualified'/>", 3},
      {"Tessaly", "NCOESSEL", "NCOES", "<NCOES Login='u'/>", 5},
      {"Tessaly", "ATRRSQualifiedSEL", "ATRRSQualified", "<ATRRSQualified Login='u'/>", 2},
      {"Tessaly", "MOSSEL", "MOS", "<MOS Code='68W' UPC='W1AA00' Login='u' IncludeDMOS='1' IncludeRecordsWithPARs='1'/>", 2},
      {"Tessaly", "MOSSEL", "MOS", "<MOS Code='68W' UPC='W1AA00' Login='u' IncludeDMOS='1' IncludeRecordsWithPARs='0'/>", 1},
      {"Tessaly", "MOSSEL", "MOS", "<MOS Code='68W' UPC='W1AA00' Login='u' IncludeDMOS='0'/>", 1},
      // The latest completion date of each soldier's plans, a computed date column.
      {"Tessaly", "MOSSEL", "MOS", "<MOS Code='92Y' UPC='W1AA00' Login='u' IncludeDMOS='0'/>", 2},
  };
  return reads;
}

// Rows of each result set of NonMOSQSoldierSEL for SoldierID 1: the soldier, MOS, duty positions, flags, notes,
// orders, PARs, documents, then the eleven ATRRS sets.
inline const std::vector<size_t>& SoldierOneResultSets() {
  static const std::vector<size_t> rows = {1, 2, 1, 1, 2, 1, 2, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  return rows;
}

}  // namespace dataobjects::testing
