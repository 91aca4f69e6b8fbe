#include "tests/brigade/brigade.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

#include "platform/webplatform/user_store.h"

namespace brigade {

std::string BattalionUpc(int battalion) { return CompanyUpc(battalion, 0); }

std::string CompanyUpc(int battalion, int company) {
  char upc[16];
  std::snprintf(upc, sizeof upc, "WB%03d%d", battalion, company);
  return upc;
}

namespace {

// The rows, made inside SQLite from a numbered table of soldiers G (i from 0): soldier i belongs to battalion
// i / 500 + 1, to its staff when (i % 500) / 100 is 0 and otherwise to that company. `{N}` is the number of
// soldiers.
constexpr const char* kGrow = R"SQL(
create temp table G as
  with recursive n(i) as (select 0 union all select i + 1 from n where i < {N} - 1)
  select i, 'WB' || printf('%03d', i / 500 + 1) || ((i % 500) / 100) as UPC, printf('8%08d', i) as SSN,
         1000 + i as SoldierID, substr('11B68W25U92Y42A88M', (i % 6) * 3 + 1, 3) as PMOS,
         case when i % 10 < 3 then substr('11B68W25U92Y42A88M', ((i + 1) % 6) * 3 + 1, 3)
              else substr('11B68W25U92Y42A88M', (i % 6) * 3 + 1, 3) end as DMOS,
         'Soldier' || printf('%05d', (i * 7919) % 100003) as LastName, 'First' || (i % 97) as FirstName
  from n;

insert into Units (UPC, MPC, Name, ParentUPC)
  select UPC, 'A',
         case (i % 500) / 100 when 0 then 'Battalion ' || (i / 500 + 1)
              when 1 then 'Alpha' when 2 then 'Bravo' when 3 then 'Charlie' else 'Delta' end ||
         case when i % 500 = 0 then '' else ' Company, Battalion ' || (i / 500 + 1) end,
         case when i % 500 = 0 then 'W1AA00' else 'WB' || printf('%03d', i / 500 + 1) || '0' end
  from G where i % 100 = 0;

insert into Soldiers (SoldierID, SSN, LastName, FirstName, Grade, UPC, MPC, PMOS, DMOS, DutyPosition, ETSDate, SMOS,
                      DateOfRank, NCOEducationLevel)
  select SoldierID, SSN, LastName, FirstName, substr('PVTPV2PFCSPCCPLSGTSSGSFC', (i % 8) * 3 + 1, 3),
         UPC, 'A', PMOS, DMOS, 'Position ' || (i % 40), '2028-' || printf('%02d', i % 12 + 1) || '-01 00:00:00',
         case when i % 4 = 0 then DMOS end, '2025-' || printf('%02d', i % 12 + 1) || '-15 00:00:00',
         case i % 3 when 0 then 'None' when 1 then 'BLC' else 'ALC' end
  from G;

-- One soldier in five is tracked: some completed (99), a few without a status.
insert into NonMOSQ (SoldierID, UPC, StatusID, StatusDate, Remarks, ReasonMOS, ReasonASI, ReasonSecurityClearance)
  select SoldierID, UPC,
         case when i % 25 = 0 then 99 when i % 35 = 5 then null else 1 + (i / 5) % 3 end,
         '2026-' || printf('%02d', i % 12 + 1) || '-01 00:00:00', 'Tracked ' || i,
         (i / 5) % 2 = 0, (i / 5) % 3 = 0, (i / 5) % 4 = 0
  from G where i % 5 = 0;

-- 160 plans a battalion: half without a completion date, some past due, statuses 1 to 11.
insert into TrainingPlans (SoldierID, UPC, Course, ActionPlan, DueDate, CompletionDate, CreatedBy, ATRRSStatusID)
  select SoldierID, UPC, DMOS || '10', 'Attend ' || DMOS || ' course', '2027-' || printf('%02d', i % 12 + 1) || '-01 00:00:00',
         case when i % 2 = 0 then null when i % 4 = 1 then '2026-' || printf('%02d', i % 12 + 1) || '-10 00:00:00'
              else '2099-01-01 00:00:00' end, 'clerk1', 1 + i % 11
  from G where i % 25 < 8;

-- Two qualified rows a soldier, the first still waiting for its PAR.
insert into ATRRSQualified (SSN, Name, UPC, Course, ClassNumber, StartDate, EndDate, Status, Remarks, MOS, PARCreated,
                            Reviewed, Phase)
  select SSN, upper(LastName), UPC, '081-' || DMOS || '10', printf('%03d', j + 1), '2026-03-01 00:00:00',
         '2026-06-' || printf('%02d', i % 28 + 1) || ' 00:00:00', 'Graduated', null, DMOS, j = 1, false, '1'
  from G, (select 0 as j union all select 1);

insert into PARs (SSN_SM, PARTypeID, Authority, Remarks, KeepAtState, MOSFrom, MOSTo, EffectiveDate, CreatedBy, CreatedDate)
  select SSN, 1 + (i + j) % 3, 'AR 614-200', 'PAR ' || j, j = 1, PMOS, DMOS, '2026-07-01 00:00:00', 'admin',
         '2026-07-01 10:00:00'
  from G, (select 0 as j union all select 1);

insert into MILPOOrders (SSN_SM, OrderNumber, OrderDate, OrderType, MOS)
  select SSN, printf('%03d-%04d', i % 365, i % 10000), '2026-05-01 00:00:00', 'School', DMOS from G where i % 2 = 0;

insert into NCOES (SoldierID, UPC, Course, Status, ReportDate, Source, Category, ImportDate)
  select SoldierID, UPC, 'BLC', 'Enrolled', '2027-01-10 00:00:00', 'ATRRSReservations', 'A', '2026-11-01 08:00:05'
  from G where i % 10 = 0;
)SQL";

// The other ten ATRRS tables: one soldier in five each (100 rows a battalion per table).
constexpr const char* kOtherAtrrs[] = {"ATRRSReservations", "ATRRSWaits",        "ATRRSInTraining", "ATRRSMEPSReservations",
                                       "ATRRSNoTraining",   "ATRRS3YearChronic", "ATRRSAPFTFailures", "ATRRSNoShows",
                                       "ATRRSNonCompletion", "ATRRSOverweight"};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

void GrowDatabase(const std::filesystem::path& serverFolder, int battalions) {
  std::string sql = std::string("begin;\n") + kGrow;
  replaceAll(sql, "{N}", std::to_string(battalions * kSoldiersPerBattalion));
  for (size_t t = 0; t < std::size(kOtherAtrrs); ++t)
    sql += std::string("insert into ") + kOtherAtrrs[t] +
           " (SSN, Name, UPC, Course, ClassNumber, StartDate, EndDate, Status, Remarks, Phase) "
           "select SSN, upper(LastName), UPC, '552-' || DMOS || '10', '004', '2027-01-10 00:00:00', "
           "'2027-03-01 00:00:00', 'Status " + std::to_string(t + 2) + "', null, '1' from G where i % 5 = " +
           std::to_string(t % 5) + ";\n";
  sql += "drop table G;\ncommit;\n";

  sqlite3* db = nullptr;
  const std::string file = (serverFolder / "tessaly.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file + ": " + why);
  }
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string why = error ? error : "unknown error";
    sqlite3_free(error);
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    throw std::runtime_error("growing " + file + " failed: " + why);
  }
  sqlite3_close(db);
}

void GrowOrganisations(const std::string& userStoreConnectionString, int battalions) {
  platform::webplatform::UserStore store(userStoreConnectionString);
  static const char* kCompanies[] = {"Alpha", "Bravo", "Charlie", "Delta"};
  for (int b = 1; b <= battalions; ++b) {
    const std::string battalion = BattalionUpc(b);
    store.addOrganization({battalion, "Battalion " + std::to_string(b), "W1AA00"});
    for (int k = 1; k <= 4; ++k)
      store.addOrganization(
          {CompanyUpc(b, k), std::string(kCompanies[k - 1]) + " Company, Battalion " + std::to_string(b), battalion});
  }
}

}  // namespace brigade
