// The PAR defaults that the lists offer and that creating PARs stores: the request attribute, the configuration
// name of application "Pellamy" under which the web platform keeps it, and the value used while none is kept.
#pragma once

namespace businessobjects {

struct ParDefault {
  const char* attribute;
  const char* name;
  const char* fallback;
};

inline constexpr ParDefault kMosParDefaults[] = {
    {"PARTypeID", "TRAINING_MOS_PARTypeID", "31001"},
    {"Authority", "TRAINING_MOS_Authority", "QXT 600-200 Chapter 5-6a(4) CONFIRMS VOTAG"},
    {"Remarks", "TRAINING_MOS_Remarks", "Forward DA 1059 to PERMS for final processing"},
    {"KeepAtState", "TRAINING_MOS_KeepAtState", "0"},
};
inline constexpr ParDefault kConversionParDefaults[] = {
    {"PARTypeID", "TRAINING_MOS_Conversion_PARTypeID", "31001"},
    {"Authority", "TRAINING_MOS_Conversion_Authority", "QXT 600-200 Chapter 5-6a(4) CONFIRMS VOTAG"},
    {"Remarks", "TRAINING_MOS_Conversion_Remarks", "MOS Conversion"},
    {"KeepAtState", "TRAINING_MOS_Conversion_KeepAtState", "0"},
};

}  // namespace businessobjects
