// The exact texts of the Tessaly_DO classes: element names of the assembled documents, catalog command names,
// parameter paths and error texts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dataobjects::texts {

inline constexpr std::string_view kTessaly = "Tessaly";
inline constexpr std::string_view kTessalySIDPERS = "TessalySIDPERS";

// The first user-defined COM error code (0x80040000).
inline constexpr int32_t kUserError = static_cast<int32_t>(0x80040000);
inline constexpr std::string_view kTooManySSNs = "Too many SSNs returned for usp_MOSOrdersForSoldiers to work!";
inline constexpr std::string_view kParentNotFound = "Parent node not found!  ParentKey: ";

// The Soldier document: the soldier's own rows directly under Soldier, then one element per further result set.
inline constexpr std::string_view kSoldierRoot = "Soldier";
inline constexpr std::array<std::string_view, 18> kSoldierSets = {
    "MOS",          "DutyPosition",     "Flags",          "TrainingPlanNotes",     "MILPOOrdersOrders",
    "MILPOOrdersPARs", "PERMSDocuments", "ATRRSQualifed",  "ATRRSReservations",     "ATRRS3YearChronic",
    "ATRRSWaits",   "ATRRSInTraining",  "ATRRSMEPSReservations", "ATRRSNoTraining", "ATRRSAPFTFailures",
    "ATRRSNoShows", "ATRRSNonCompletion", "ATRRSOverweight"};

// The ATRRS document: one element per result set.
inline constexpr std::string_view kATRRSRoot = "ATRRS";
inline constexpr std::array<std::string_view, 11> kATRRSSets = {
    "ATRRSQualified", "ATRRSReservations", "ATRRSWaits",        "ATRRSInTraining",
    "ATRRSMEPSReservations", "ATRRSNoTraining", "ATRRS3YearChronic", "ATRRSAPFTFailures",
    "ATRRSNoShows",   "ATRRSNonCompletion", "ATRRSOverweight"};

inline constexpr std::string_view kRsDataPath = "xml/rs:data";
inline constexpr std::string_view kRowsPath = "xml/rs:data/z:row";
inline constexpr std::string_view kPARs = "PARs";
inline constexpr std::string_view kOrders = "Orders";
inline constexpr std::string_view kSSN = "SSN";
inline constexpr std::string_view kSSNSM = "SSN_SM";
inline constexpr std::string_view kIncludeMOSOrdersAndPARs = "@IncludeMOSOrdersAndPARs";

// The SSN list: nine pieces of at most 4000 characters.
inline constexpr int kSSNPieces = 9;
inline constexpr int kSSNPieceLength = 4000;

// Catalog commands.
inline constexpr std::string_view kMOSPARSForSoldiers = "MOSPARSForSoldiers";
inline constexpr std::string_view kMOSOrdersForSoldiers = "MOSOrdersForSoldiers";
inline constexpr std::string_view kNonMOSQUPD = "NonMOSQUPD";
inline constexpr std::string_view kSoldierRowPath = "Soldier/rs:data/z:row";

}  // namespace dataobjects::texts
