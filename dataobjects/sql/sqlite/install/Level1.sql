use Tessaly
go
-- The application database of the data objects, SQLite dialect. Run once on an empty database file.
-- Dates are DATE columns (stored as text 'YYYY-MM-DD HH:MM:SS'); flags are BIT (1/0).

create table DBLevel (
  LevelID INT not null
);

create table Units (
  UPC VARCHAR(8) not null primary key,
  MPC VARCHAR(4) not null,
  Name VARCHAR(60) not null,
  ParentUPC VARCHAR(8) references Units (UPC)
);
-- The reads walk a unit's tree downwards.
create index Units_ParentUPC on Units (ParentUPC);

create table MOS (
  Code VARCHAR(5) not null primary key,
  Title VARCHAR(60) not null,
  Family VARCHAR(12) not null
);

create table Soldiers (
  SoldierID INTEGER primary key,
  SSN CHAR(9) not null unique,
  LastName VARCHAR(30) not null,
  FirstName VARCHAR(30) not null,
  Grade VARCHAR(3),
  UPC VARCHAR(8) not null references Units (UPC),
  MPC VARCHAR(4) not null,
  PMOS VARCHAR(5) references MOS (Code),
  DMOS VARCHAR(5) references MOS (Code),
  DutyPosition VARCHAR(40),
  ETSDate DATE,
  SMOS VARCHAR(5),
  AMOS VARCHAR(5),
  DateOfRank DATE,
  NCOEducationLevel VARCHAR(10),
  NCOEducationEnrolled VARCHAR(40)
);
create index Soldiers_UPC on Soldiers (UPC);

-- The non-MOS-qualified soldiers the application tracks; StatusID 99 is completed.
create table NonMOSQ (
  NonMOSQID INTEGER primary key,
  SoldierID INT not null unique references Soldiers (SoldierID),
  UPC VARCHAR(8) not null references Units (UPC),
  StatusID INT,
  StatusDate DATE,
  Remarks VARCHAR(255),
  ReasonMOS BIT not null default 0,
  ReasonASI BIT not null default 0,
  ReasonSecurityClearance BIT not null default 0
);
create index NonMOSQ_UPC on NonMOSQ (UPC);

create table NonMOSQStatus (
  StatusID INT not null primary key,
  Description VARCHAR(40) not null
);

create table DutyPositions (
  DutyPositionID INTEGER primary key,
  SoldierID INT not null references Soldiers (SoldierID),
  Paragraph VARCHAR(4),
  Line VARCHAR(4),
  Title VARCHAR(40) not null,
  MOS VARCHAR(5),
  Grade VARCHAR(3)
);

create table SoldierFlags (
  FlagID INTEGER primary key,
  SoldierID INT not null references Soldiers (SoldierID),
  FlagType VARCHAR(20) not null,
  FlagDate DATE not null,
  Remarks VARCHAR(255)
);

create table TrainingPlans (
  TrainingPlanID INTEGER primary key,
  SoldierID INT not null references Soldiers (SoldierID),
  UPC VARCHAR(8) not null references Units (UPC),
  Course VARCHAR(20) not null,
  ActionPlan VARCHAR(255),
  DueDate DATE,
  CompletionDate DATE,
  CreatedBy VARCHAR(40),
  ATRRSStatusID INT
);

create table TrainingPlanNotes (
  NoteID INTEGER primary key,
  SoldierID INT not null references Soldiers (SoldierID),
  NoteDate DATE not null,
  Note VARCHAR(255) not null,
  CreatedBy VARCHAR(40)
);

create table PERMSDocuments (
  DocumentID INTEGER primary key,
  SoldierID INT not null references Soldiers (SoldierID),
  DocumentType VARCHAR(20) not null,
  DocumentDate DATE,
  Title VARCHAR(80)
);

create table PARTypes (
  PARTypeID INT not null primary key,
  Description VARCHAR(40) not null
);

-- One import of an ATRRS export file into one destination table.
create table ImportBatches (
  ImportBatchID INTEGER primary key,
  DestinationTable VARCHAR(40) not null,
  Login VARCHAR(40),
  StartedAt DATE not null,
  CompletedAt DATE,
  RecordCount INT
);

-- Every ATRRS table is indexed on ImportBatchID: a batch's count and the delete of a batch read its
-- own rows, not every row ever imported.
create table ATRRSQualified (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  MOS VARCHAR(5),
  PARCreated BIT not null default 0,
  Reviewed BIT not null default 0,
  Phase VARCHAR(4)
);
create index ATRRSQualified_SSN on ATRRSQualified (SSN);
create index ATRRSQualified_UPC on ATRRSQualified (UPC);
create index ATRRSQualified_ImportBatchID on ATRRSQualified (ImportBatchID);

create table ATRRSReservations (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSReservations_SSN on ATRRSReservations (SSN);
create index ATRRSReservations_UPC on ATRRSReservations (UPC);
create index ATRRSReservations_ImportBatchID on ATRRSReservations (ImportBatchID);

create table ATRRSWaits (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSWaits_SSN on ATRRSWaits (SSN);
create index ATRRSWaits_UPC on ATRRSWaits (UPC);
create index ATRRSWaits_ImportBatchID on ATRRSWaits (ImportBatchID);

create table ATRRSInTraining (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSInTraining_SSN on ATRRSInTraining (SSN);
create index ATRRSInTraining_UPC on ATRRSInTraining (UPC);
create index ATRRSInTraining_ImportBatchID on ATRRSInTraining (ImportBatchID);

create table ATRRSMEPSReservations (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSMEPSReservations_SSN on ATRRSMEPSReservations (SSN);
create index ATRRSMEPSReservations_UPC on ATRRSMEPSReservations (UPC);
create index ATRRSMEPSReservations_ImportBatchID on ATRRSMEPSReservations (ImportBatchID);

create table ATRRSNoTraining (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSNoTraining_SSN on ATRRSNoTraining (SSN);
create index ATRRSNoTraining_UPC on ATRRSNoTraining (UPC);
create index ATRRSNoTraining_ImportBatchID on ATRRSNoTraining (ImportBatchID);

create table ATRRS3YearChronic (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRS3YearChronic_SSN on ATRRS3YearChronic (SSN);
create index ATRRS3YearChronic_UPC on ATRRS3YearChronic (UPC);
create index ATRRS3YearChronic_ImportBatchID on ATRRS3YearChronic (ImportBatchID);

create table ATRRSAPFTFailures (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSAPFTFailures_SSN on ATRRSAPFTFailures (SSN);
create index ATRRSAPFTFailures_UPC on ATRRSAPFTFailures (UPC);
create index ATRRSAPFTFailures_ImportBatchID on ATRRSAPFTFailures (ImportBatchID);

create table ATRRSNoShows (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSNoShows_SSN on ATRRSNoShows (SSN);
create index ATRRSNoShows_UPC on ATRRSNoShows (UPC);
create index ATRRSNoShows_ImportBatchID on ATRRSNoShows (ImportBatchID);

create table ATRRSNonCompletion (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSNonCompletion_SSN on ATRRSNonCompletion (SSN);
create index ATRRSNonCompletion_UPC on ATRRSNonCompletion (UPC);
create index ATRRSNonCompletion_ImportBatchID on ATRRSNonCompletion (ImportBatchID);

create table ATRRSOverweight (
  ATRRSID INTEGER primary key,
  ImportBatchID INT references ImportBatches (ImportBatchID),
  SSN CHAR(9) not null,
  Name VARCHAR(40),
  UPC VARCHAR(8),
  Course VARCHAR(20),
  ClassNumber VARCHAR(6),
  StartDate DATE,
  EndDate DATE,
  Status VARCHAR(20),
  Remarks VARCHAR(255),
  Phase VARCHAR(4)
);
create index ATRRSOverweight_SSN on ATRRSOverweight (SSN);
create index ATRRSOverweight_UPC on ATRRSOverweight (UPC);
create index ATRRSOverweight_ImportBatchID on ATRRSOverweight (ImportBatchID);

-- Personnel action requests; SSN_SM names the soldier.
create table PARs (
  PARID INTEGER primary key,
  SSN_SM CHAR(9) not null,
  PARTypeID INT not null references PARTypes (PARTypeID),
  Authority VARCHAR(60),
  Remarks VARCHAR(255),
  KeepAtState BIT not null default 0,
  MOSFrom VARCHAR(5),
  MOSTo VARCHAR(5),
  ATRRSQualifiedID INT references ATRRSQualified (ATRRSID),
  EffectiveDate DATE,
  CreatedBy VARCHAR(40),
  CreatedDate DATE not null
);
create index PARs_SSN on PARs (SSN_SM);

create table MILPOOrders (
  OrderID INTEGER primary key,
  SSN_SM CHAR(9) not null,
  OrderNumber VARCHAR(12) not null,
  OrderDate DATE not null,
  OrderType VARCHAR(30),
  MOS VARCHAR(5),
  Remarks VARCHAR(255)
);
create index MILPOOrders_SSN on MILPOOrders (SSN_SM);

create table NCOES (
  NCOESID INTEGER primary key,
  SoldierID INT not null references Soldiers (SoldierID),
  UPC VARCHAR(8) not null references Units (UPC),
  Course VARCHAR(10) not null,
  Status VARCHAR(20) not null,
  ReportDate DATE,
  GraduationDate DATE,
  Source VARCHAR(40),
  Category VARCHAR(4),
  ImportDate DATE
);

-- The ATRRS record types, numbered as the ATRRS tables stand in the ATRRS document; 7 to 11 are the failures.
create table ATRRSStatuses (
  ATRRSStatusID INT not null primary key,
  Description VARCHAR(40) not null
);
go
insert into DBLevel (LevelID) values (1)
