// The five report layouts: each a stored layout with the event code behind it.
#pragma once

#include <map>
#include <string>

#include "platform/xml/dom.h"
#include "reports/report_layout.h"

namespace reports {

// "MOSQ Summary": the root organisation's name, today's date and three charts of the tree's totals.
class repNonMOSQ : public ReportLayout {
 public:
  repNonMOSQ();

 private:
  void ActiveReport_ReportStart();
  void Detail_Format();
};

// "MOSQ Action Plans": plan rows grouped by organisation, with reasons, red past-due dates and statuses, links to
// the soldier pages and the organisation's plan totals.
class repActionPlanDetail : public ReportLayout {
 public:
  repActionPlanDetail();

 private:
  void ghOrganization_Format();
  void Detail_Format();
  void gfOrganization_Format();
  platform::xml::Node organization_;  // set by the group header, read by its footer
  // The organisations of the report document by their UPC (the first in document order for each code), made
  // at the first group header, so that a header costs one look-up rather than a search of the whole input.
  std::map<std::string, platform::xml::Node, std::less<>> organizationsByUpc_;
  platform::xml::Document indexed_;  // the document the map was made of
};

// "NCOES Report": soldiers by unit name; a soldier's later rows leave the soldier columns blank.
class repNCOES : public ReportLayout {
 public:
  repNCOES();

 private:
  void Detail_Format();
  std::string previousSSN_;
};

// "ATRRS Detail Report": course rows by unit and record type, with links to the soldier pages.
class repATRRSDetail : public ReportLayout {
 public:
  repATRRSDetail();

 private:
  void Detail_Format();
};

// "MOS Report": soldiers by organisation with their MOS codes, reasons and plan completion date.
class repMOS : public ReportLayout {
 public:
  repMOS();

 private:
  void Detail_Format();
};

}  // namespace reports
