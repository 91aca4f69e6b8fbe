// Everything of platform/text in one include.
#pragma once

#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/comma_text.h"
#include "platform/text/date_format.h"
#include "platform/text/date_time.h"
#include "platform/text/number_text.h"
#include "platform/text/string_utils.h"
