use Tessaly
go
create index if not exists "ATRRSQualified_ImportBatchID" on "ATRRSQualified" ("ImportBatchID");
create index if not exists "ATRRSReservations_ImportBatchID" on "ATRRSReservations" ("ImportBatchID");
create index if not exists "ATRRSWaits_ImportBatchID" on "ATRRSWaits" ("ImportBatchID");
create index if not exists "ATRRSInTraining_ImportBatchID" on "ATRRSInTraining" ("ImportBatchID");
create index if not exists "ATRRSMEPSReservations_ImportBatchID" on "ATRRSMEPSReservations" ("ImportBatchID");
create index if not exists "ATRRSNoTraining_ImportBatchID" on "ATRRSNoTraining" ("ImportBatchID");
create index if not exists "ATRRS3YearChronic_ImportBatchID" on "ATRRS3YearChronic" ("ImportBatchID");
create index if not exists "ATRRSAPFTFailures_ImportBatchID" on "ATRRSAPFTFailures" ("ImportBatchID");
create index if not exists "ATRRSNoShows_ImportBatchID" on "ATRRSNoShows" ("ImportBatchID");
create index if not exists "ATRRSNonCompletion_ImportBatchID" on "ATRRSNonCompletion" ("ImportBatchID");
create index if not exists "ATRRSOverweight_ImportBatchID" on "ATRRSOverweight" ("ImportBatchID");
go
insert into DBLevel (LevelID) values (5)
