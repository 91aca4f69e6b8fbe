// Values of the data layer as COM Variants and back, as ADO hands field and parameter values to automation.
//
//   null              <-> Null (Empty also reads as null)
//   integer           ->  Long when it fits in 32 bits, else Long64 (VT_I8); Byte, Integer, Long, Long64 read back
//   double            <-> Double (Single reads back as a double)
//   boolean           <-> Boolean
//   text              <-> String
//   date-time         <-> Date (milliseconds kept as the fraction of the day)
//   decimal           ->  Currency when it has at most four decimals and fits, else Double; Currency reads back as
//                         a decimal with four decimals
//   binary            <-> array of Byte
// An object, or an array that is not all bytes, has no value here: fromVariant raises type mismatch.
#pragma once

#include "platform/com/variant.h"
#include "platform/db/value.h"

namespace platform::db {

platform::com::Variant toVariant(const Value& value);
Value fromVariant(const platform::com::Variant& variant);

}  // namespace platform::db
