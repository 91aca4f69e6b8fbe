-- The write procedures of the catalog, as PL/pgSQL functions; an OUT parameter is the output value.

create function usp_createmosparfromatrrsrow(p_atrrsqualifiedid integer, p_partypeid integer, p_authority varchar,
    p_remarks varchar, p_keepatstate boolean, p_login varchar, out new_parid integer) language plpgsql as $$
begin
  insert into "PARs" ("SSN_SM", "PARTypeID", "Authority", "Remarks", "KeepAtState", "MOSTo", "ATRRSQualifiedID",
                      "EffectiveDate", "CreatedBy", "CreatedDate")
  values ((select "SSN" from "ATRRSQualified" where "ATRRSID" = p_atrrsqualifiedid), p_partypeid, p_authority, p_remarks,
          coalesce(p_keepatstate, false), (select "MOS" from "ATRRSQualified" where "ATRRSID" = p_atrrsqualifiedid),
          p_atrrsqualifiedid, localtimestamp(0), p_login, localtimestamp(0))
  returning "PARID" into new_parid;
  update "ATRRSQualified" set "PARCreated" = true where "ATRRSID" = p_atrrsqualifiedid;
end $$;

create function usp_createparfrommosconversion(p_ssn varchar, p_mosfrom varchar, p_mosto varchar,
    p_effectivedate timestamp, p_partypeid integer, p_authority varchar, p_remarks varchar, p_keepatstate boolean,
    p_login varchar, out new_parid integer) language plpgsql as $$
begin
  insert into "PARs" ("SSN_SM", "PARTypeID", "Authority", "Remarks", "KeepAtState", "MOSFrom", "MOSTo",
                      "EffectiveDate", "CreatedBy", "CreatedDate")
  values ((select "SSN" from "Soldiers" where "SSN" = p_ssn), p_partypeid, p_authority, p_remarks,
          coalesce(p_keepatstate, false), p_mosfrom, p_mosto, coalesce(p_effectivedate, localtimestamp(0)), p_login,
          localtimestamp(0))
  returning "PARID" into new_parid;
end $$;

create function usp_importbatchesins(p_destinationtable varchar, p_login varchar, out new_importbatchid integer)
    language plpgsql as $$
begin
  insert into "ImportBatches" ("DestinationTable", "Login", "StartedAt") values (p_destinationtable, p_login, localtimestamp(0))
  returning "ImportBatchID" into new_importbatchid;
end $$;

create function usp_atrrsimportbatchcomplete(p_importbatchid integer, out new_recordcount integer)
    language plpgsql as $$
begin
  update "ImportBatches" set "CompletedAt" = localtimestamp(0), "RecordCount" =
        (select cast(count(*) as integer) from "ATRRSQualified" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSReservations" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSWaits" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSInTraining" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSMEPSReservations" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSNoTraining" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRS3YearChronic" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSAPFTFailures" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSNoShows" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSNonCompletion" where "ImportBatchID" = p_importbatchid)
      + (select cast(count(*) as integer) from "ATRRSOverweight" where "ImportBatchID" = p_importbatchid)
    where "ImportBatchID" = p_importbatchid;
  select "RecordCount" into new_recordcount from "ImportBatches" where "ImportBatchID" = p_importbatchid;
end $$;
