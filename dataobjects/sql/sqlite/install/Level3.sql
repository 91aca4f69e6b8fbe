use Tessaly
go
-- The write procedures of this dialect come with its SQL catalog.
select 1;
go
insert into DBLevel (LevelID) values (3)
