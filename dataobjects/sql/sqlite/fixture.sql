-- Fixture data for tests and demonstrations: a brigade with two battalions and a company, eight soldiers,
-- their MOS, NonMOSQ tracking, duty positions, flags, training plans, PARs, orders, NCOES courses and rows in
-- every ATRRS table. SSNs are made up (they begin with 9, which no real SSN does).

insert into Units (UPC, MPC, Name, ParentUPC) values
  ('W1AA00', 'A', '1st Brigade', null),
  ('W1AAA0', 'A', '1st Battalion', 'W1AA00'),
  ('W1AAB0', 'A', '2nd Battalion', 'W1AA00'),
  ('W1AAA1', 'A', 'Alpha Company, 1st Battalion', 'W1AAA0');

insert into MOS (Code, Title, Family) values
  ('11B', 'Infantryman', 'Infantry'),
  ('68W', 'Combat Medic Specialist', 'Medical'),
  ('25U', 'Signal Support Systems Specialist', 'Signal'),
  ('92Y', 'Unit Supply Specialist', 'Logistics'),
  ('42A', 'Human Resources Specialist', 'Personnel'),
  ('88M', 'Motor Transport Operator', 'Logistics');

insert into Soldiers (SoldierID, SSN, LastName, FirstName, Grade, UPC, MPC, PMOS, DMOS, DutyPosition, ETSDate) values
  (1, '900000001', 'Archer', 'Ann', 'SPC', 'W1AAA1', 'A', '11B', '68W', 'Senior Medic', '2028-06-30 00:00:00'),
  (2, '900000002', 'Baker', 'Ben', 'SGT', 'W1AAA1', 'A', '92Y', '25U', 'Signal Support NCO', '2027-01-15 00:00:00'),
  (3, '900000003', 'Cole', 'Cara', 'PFC', 'W1AAA0', 'A', '88M', '92Y', 'Supply Clerk', null),
  (4, '900000004', 'Diaz', 'Dan', 'SSG', 'W1AAA0', 'A', '42A', '42A', 'HR Sergeant', '2029-09-30 00:00:00'),
  (5, '900000005', 'Evans', 'Eve', 'SPC', 'W1AAB0', 'A', '68W', '68W', 'Medic', '2027-11-01 00:00:00'),
  (6, '900000006', 'Fox', 'Finn', 'PV2', 'W1AAB0', 'A', '11B', '88M', 'Driver', null),
  (7, '900000007', 'Gray', 'Gia', 'CPL', 'W1AA00', 'A', '25U', '25U', 'Signal Team Leader', '2030-03-31 00:00:00'),
  (8, '900000008', 'O''Hara', 'Hal', 'SFC', 'W1AA00', 'A', '92Y', '42A', 'Personnel NCO', '2028-12-31 00:00:00');

insert into NonMOSQStatus (StatusID, Description) values
  (0, 'Not tracked'), (1, 'Awaiting school'), (2, 'Scheduled'), (3, 'In training'), (99, 'Completed');

insert into NonMOSQ (NonMOSQID, SoldierID, UPC, StatusID, StatusDate, Remarks) values
  (1, 1, 'W1AAA1', 1, '2026-10-01 00:00:00', 'Needs 68W course'),
  (2, 2, 'W1AAA1', 2, '2026-11-12 00:00:00', null),
  (3, 3, 'W1AAA0', 3, '2026-12-01 00:00:00', 'Class 004-27'),
  (4, 6, 'W1AAB0', 99, '2026-09-30 00:00:00', 'Completed 88M'),
  (5, 8, 'W1AA00', null, null, 'Reclassification pending');

insert into DutyPositions (SoldierID, Paragraph, Line, Title, MOS, Grade) values
  (1, '101', '03', 'Senior Medic', '68W', 'SGT'),
  (2, '102', '01', 'Signal Support NCO', '25U', 'SGT'),
  (3, '201', '07', 'Supply Clerk', '92Y', 'SPC');

insert into SoldierFlags (SoldierID, FlagType, FlagDate, Remarks) values
  (1, 'APFT', '2026-08-15 00:00:00', 'Retest due'),
  (3, 'Weight', '2026-07-01 00:00:00', null);

insert into TrainingPlans (SoldierID, UPC, Course, ActionPlan, DueDate, CompletionDate, CreatedBy) values
  (1, 'W1AAA1', '68W10', 'Attend 68W reclassification course', '2027-03-01 00:00:00', null, 'clerk1'),
  (2, 'W1AAA1', '25U10', 'Attend 25U course', '2026-12-15 00:00:00', '2026-12-10 00:00:00', 'clerk1'),
  (3, 'W1AAA0', '92Y10', 'Attend 92Y course', '2027-02-01 00:00:00', null, 'clerk2'),
  (6, 'W1AAB0', '88M10', 'Attend 88M course', '2026-09-30 00:00:00', '2026-09-28 00:00:00', 'clerk2');

insert into TrainingPlanNotes (SoldierID, NoteDate, Note, CreatedBy) values
  (1, '2026-10-02 09:30:00', 'Seat requested in ATRRS', 'clerk1'),
  (1, '2026-11-20 14:05:00', 'Reservation confirmed', 'clerk1');

insert into PERMSDocuments (SoldierID, DocumentType, DocumentDate, Title) values
  (1, 'DA 1059', '2025-05-20 00:00:00', 'Academic evaluation report'),
  (4, 'DA 87', '2024-03-11 00:00:00', 'Certificate of training');

insert into PARTypes (PARTypeID, Description) values
  (1, 'Award of MOS'), (2, 'Withdrawal of MOS'), (3, 'MOS conversion');

insert into ImportBatches (ImportBatchID, DestinationTable, Login, StartedAt, CompletedAt, RecordCount) values
  (1, 'ATRRSQualified', 'admin', '2026-11-01 08:00:00', '2026-11-01 08:00:05', 3);

insert into ATRRSQualified (ATRRSID, ImportBatchID, SSN, Name, UPC, Course, ClassNumber, StartDate, EndDate, Status, Remarks, MOS, PARCreated, Reviewed) values
  (1, 1, '900000001', 'ARCHER ANN', 'W1AAA1', '081-68W10', '003', '2026-06-01 00:00:00', '2026-09-15 00:00:00', 'Graduated', null, '68W', false, false),
  (2, 1, '900000002', 'BAKER BEN', 'W1AAA1', '113-25U10', '001', '2026-08-01 00:00:00', '2026-10-30 00:00:00', 'Graduated', null, '25U', true, true),
  (3, 1, '900000004', 'DIAZ DAN', 'W1AAA0', '805C-42A10', '002', '2026-05-04 00:00:00', '2026-06-26 00:00:00', 'Graduated', 'Honor grad', '42A', false, false);

insert into ATRRSReservations (SSN, Name, UPC, Course, ClassNumber, StartDate, EndDate, Status) values
  ('900000003', 'COLE CARA', 'W1AAA0', '552-92Y10', '004', '2027-01-10 00:00:00', '2027-03-01 00:00:00', 'Reserved');
insert into ATRRSWaits (SSN, Name, UPC, Course, Status) values
  ('900000001', 'ARCHER ANN', 'W1AAA1', '081-68W10', 'Waiting');
insert into ATRRSInTraining (SSN, Name, UPC, Course, ClassNumber, StartDate, Status) values
  ('900000003', 'COLE CARA', 'W1AAA0', '552-92Y10', '003', '2026-12-01 00:00:00', 'In training');
insert into ATRRSMEPSReservations (SSN, Name, UPC, Course, StartDate, Status) values
  ('900000006', 'FOX FINN', 'W1AAB0', '551-88M10', '2027-02-14 00:00:00', 'MEPS reserved');
insert into ATRRSNoTraining (SSN, Name, UPC, Status, Remarks) values
  ('900000008', 'OHARA HAL', 'W1AA00', 'No training', 'Reclassification pending');
insert into ATRRS3YearChronic (SSN, Name, UPC, Course, Status) values
  ('900000002', 'BAKER BEN', 'W1AAA1', '113-25U10', 'Chronic');
insert into ATRRSAPFTFailures (SSN, Name, UPC, Course, EndDate, Status) values
  ('900000001', 'ARCHER ANN', 'W1AAA1', '081-68W10', '2026-08-15 00:00:00', 'APFT failure');
insert into ATRRSNoShows (SSN, Name, UPC, Course, StartDate, Status) values
  ('900000005', 'EVANS EVE', 'W1AAB0', '081-68W30', '2026-04-06 00:00:00', 'No show');
insert into ATRRSNonCompletion (SSN, Name, UPC, Course, EndDate, Status) values
  ('900000006', 'FOX FINN', 'W1AAB0', '551-88M10', '2026-03-20 00:00:00', 'Academic');
insert into ATRRSOverweight (SSN, Name, UPC, Course, StartDate, Status) values
  ('900000003', 'COLE CARA', 'W1AAA0', '552-92Y10', '2026-07-01 00:00:00', 'Overweight');

insert into PARs (PARID, SSN_SM, PARTypeID, Authority, Remarks, KeepAtState, MOSFrom, MOSTo, ATRRSQualifiedID, EffectiveDate, CreatedBy, CreatedDate) values
  (1, '900000002', 1, 'AR 614-200', 'Award 25U', false, null, '25U', 2, '2026-11-05 00:00:00', 'admin', '2026-11-05 10:00:00'),
  (2, '900000001', 3, 'AR 614-200', 'Convert to 68W', true, '11B', '68W', null, '2026-12-01 00:00:00', 'admin', '2026-12-01 11:00:00'),
  (3, '900000001', 2, 'AR 614-200', 'Withdraw 11B', false, '11B', null, null, '2026-12-01 00:00:00', 'admin', '2026-12-01 11:05:00');

insert into MILPOOrders (OrderID, SSN_SM, OrderNumber, OrderDate, OrderType, MOS, Remarks) values
  (1, '900000001', '335-0012', '2026-12-01 00:00:00', 'Reclassification', '68W', null),
  (2, '900000004', '120-0441', '2026-04-30 00:00:00', 'School', '42A', 'TDY en route'),
  (3, '900000004', '180-0007', '2026-06-29 00:00:00', 'Award of MOS', '42A', null);

insert into NCOES (SoldierID, UPC, Course, Status, ReportDate, GraduationDate) values
  (2, 'W1AAA1', 'ALC', 'Graduated', '2026-02-01 00:00:00', '2026-03-15 00:00:00'),
  (4, 'W1AAA0', 'SLC', 'Scheduled', '2027-04-01 00:00:00', null),
  (7, 'W1AA00', 'BLC', 'Enrolled', '2026-12-01 00:00:00', null);

-- Report columns: MOS codes, dates of rank and NCO education of the soldiers, reasons of the tracked soldiers,
-- ATRRS statuses of the plans (one past due, one later, statuses 7 to 11 among them), and a soldier with three
-- NCOES rows across two units.
insert into ATRRSStatuses (ATRRSStatusID, Description) values
  (1, 'Qualified'), (2, 'Reservations'), (3, 'Waits'), (4, 'In Training'), (5, 'MEPS Reservations'),
  (6, 'No Training'), (7, '3 Year Chronic'), (8, 'APFT Failures'), (9, 'No Shows'), (10, 'Non Completion'),
  (11, 'Overweight');
update Soldiers set SMOS = '25U', AMOS = '88M', DateOfRank = '2025-04-01 00:00:00', NCOEducationLevel = 'None' where SoldierID = 1;
update Soldiers set SMOS = '92Y', DateOfRank = '2024-07-01 00:00:00', NCOEducationLevel = 'BLC', NCOEducationEnrolled = 'ALC 2026-01' where SoldierID = 2;
update Soldiers set DateOfRank = '2026-02-01 00:00:00' where SoldierID = 3;
update Soldiers set AMOS = '92Y', DateOfRank = '2022-10-01 00:00:00', NCOEducationLevel = 'ALC', NCOEducationEnrolled = 'SLC 2027-04' where SoldierID = 4;
update Soldiers set DateOfRank = '2025-09-15 00:00:00' where SoldierID = 5;
update Soldiers set DateOfRank = '2025-12-01 00:00:00', NCOEducationLevel = 'BLC', NCOEducationEnrolled = 'BLC 2026-12' where SoldierID = 7;
update Soldiers set SMOS = '25U', DateOfRank = '2021-03-01 00:00:00', NCOEducationLevel = 'SLC' where SoldierID = 8;
update NonMOSQ set ReasonMOS = true where SoldierID = 1;
update NonMOSQ set ReasonASI = true, ReasonSecurityClearance = true where SoldierID = 2;
update NonMOSQ set ReasonMOS = true, ReasonSecurityClearance = true where SoldierID = 3;
update NonMOSQ set ReasonASI = true where SoldierID = 8;
update TrainingPlans set ATRRSStatusID = 9 where SoldierID = 1;
update TrainingPlans set ATRRSStatusID = 1 where SoldierID = 2;
update TrainingPlans set ATRRSStatusID = 7 where SoldierID = 3;
update TrainingPlans set ATRRSStatusID = 11 where SoldierID = 6;
insert into TrainingPlans (SoldierID, UPC, Course, ActionPlan, DueDate, CompletionDate, CreatedBy, ATRRSStatusID) values
  (8, 'W1AA00', '42A10', 'Attend 42A course', '2099-01-15 00:00:00', '2099-01-01 00:00:00', 'clerk1', 8),
  (7, 'W1AA00', '25U30', 'Attend ALC', '2027-06-01 00:00:00', null, 'clerk1', 10);
update NCOES set Source = 'ATRRSQualified', Category = 'A', ImportDate = '2026-03-20 00:00:00' where SoldierID = 2;
update NCOES set Source = 'ATRRSReservations', Category = 'B', ImportDate = '2026-11-01 08:00:05' where SoldierID = 4;
update NCOES set Source = 'ATRRSInTraining', Category = 'A', ImportDate = '2026-11-01 08:00:05' where SoldierID = 7;
insert into NCOES (SoldierID, UPC, Course, Status, ReportDate, GraduationDate, Source, Category, ImportDate) values
  (4, 'W1AAA0', 'BLC', 'Graduated', '2023-01-09 00:00:00', '2023-02-10 00:00:00', 'ATRRSQualified', 'A', '2023-02-15 00:00:00'),
  (4, 'W1AA00', 'ALC', 'Waiting', null, null, 'ATRRS', 'B', '2026-11-01 08:00:05');
update ATRRSQualified set Phase = '1' where ATRRSID in (1, 3);
update ATRRSQualified set Phase = '2' where ATRRSID = 2;
update ATRRSReservations set Phase = '1';
update ATRRSInTraining set Phase = '2';
