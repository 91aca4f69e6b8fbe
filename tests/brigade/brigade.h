// The application database grown to a brigade: battalions of five units (the battalion's own staff and four
// companies, 100 soldiers each) under the fixture's brigade W1AA00, with their tracking, training plans, ATRRS
// rows, PARs and orders, and the web platform's organisations of the same units. Used by the brigade benchmark;
// 50 battalions give about 25,000 soldiers, 50,000 ATRRS-qualified rows, 50,000 PARs and 8,000 action plans.
#pragma once

#include <filesystem>
#include <string>

namespace brigade {

// Per battalion.
inline constexpr int kSoldiersPerBattalion = 500;
inline constexpr int kPlansPerBattalion = 160;

// Unit codes: "WB<nnn>0" is battalion n (1 based), "WB<nnn><k>" its company k (1 to 4).
std::string BattalionUpc(int battalion);
std::string CompanyUpc(int battalion, int company);

// Adds `battalions` battalions with their rows to the fixture database "Tessaly" in serverFolder (made by
// dataobjects::fixture::CreateDatabase), in one transaction.
void GrowDatabase(const std::filesystem::path& serverFolder, int battalions);

// Adds the battalions' organisations to the web platform's store on that connection string.
void GrowOrganisations(const std::string& userStoreConnectionString, int battalions);

}  // namespace brigade
