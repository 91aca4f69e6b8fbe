use Tessaly
go
insert into NonMOSQStatus (StatusID, Description) values
  (0, 'Not tracked'), (1, 'Awaiting school'), (2, 'Scheduled'), (3, 'In training'), (99, 'Completed');
insert into PARTypes (PARTypeID, Description) values
  (1, 'Award of MOS'), (2, 'Withdrawal of MOS'), (3, 'MOS conversion');
insert into ATRRSStatuses (ATRRSStatusID, Description) values
  (1, 'Qualified'), (2, 'Reservations'), (3, 'Waits'), (4, 'In Training'), (5, 'MEPS Reservations'),
  (6, 'No Training'), (7, '3 Year Chronic'), (8, 'APFT Failures'), (9, 'No Shows'), (10, 'Non Completion'),
  (11, 'Overweight');
go
insert into DBLevel (LevelID) values (2)
