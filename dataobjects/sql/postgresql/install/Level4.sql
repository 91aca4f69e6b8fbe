use Tessaly
go
create index if not exists "Units_ParentUPC" on "Units" ("ParentUPC");
create index if not exists "NonMOSQ_UPC" on "NonMOSQ" ("UPC");
go
insert into DBLevel (LevelID) values (4)
