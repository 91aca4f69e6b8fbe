#!/usr/bin/env python3
# Writes the SQL catalogs of both dialects and the PostgreSQL scripts from one description of the commands.
# Run after changing a command or the SQLite scripts: python3 dataobjects/sql/make_catalogs.py
import os
from xml.sax.saxutils import escape, quoteattr
ATRRS = ["ATRRSQualified","ATRRSReservations","ATRRSWaits","ATRRSInTraining","ATRRSMEPSReservations",
         "ATRRSNoTraining","ATRRS3YearChronic","ATRRSAPFTFailures","ATRRSNoShows","ATRRSNonCompletion","ATRRSOverweight"]
# ATRRS document order
ATRRS_DOC = ATRRS
SOLDIER_ATRRS = ["ATRRSQualified","ATRRSReservations","ATRRS3YearChronic","ATRRSWaits","ATRRSInTraining",
  "ATRRSMEPSReservations","ATRRSNoTraining","ATRRSAPFTFailures","ATRRSNoShows","ATRRSNonCompletion","ATRRSOverweight"]
ORG = ("with recursive Org (UPC) as (select UPC from Units where :UPC is null or UPC = :UPC "
       "union select u.UPC from Units u join Org o on u.ParentUPC = o.UPC)")
ATRRS_COLS = "a.ATRRSID, a.ImportBatchID, a.SSN, a.Name, a.UPC, a.Course, a.ClassNumber, a.StartDate, a.EndDate, a.Status, a.Remarks"

specs = []
def P(path, bind=None, type="adVarChar", size=None, direction=None, default=None):
    return dict(path=path, bind=bind, type=type, size=size, direction=direction, default=default)
def cmd(name, params, text=None, statements=None, comment=None, proc=None, pg_text=None, skip_when_empty=None):
    specs.append(dict(name=name, params=params, text=text, statements=statements, comment=comment, proc=proc, pg_text=pg_text,
                      skip_when_empty=skip_when_empty))

def skip_attr(spec):
    return f' SkipWhenEmpty="{" ".join(spec["skip_when_empty"])}"' if spec["skip_when_empty"] else ""

def param_xml(p, bind=None):
    s = '    <Parameter'
    if p["path"] is not None: s += f' Path={quoteattr(p["path"])}'
    b = bind or p["bind"]
    if b: s += f' Bind={quoteattr(b)}'
    s += f' Type={quoteattr(p["type"])}'
    if p["size"]: s += f' Size="{p["size"]}"'
    if p["direction"]: s += f' Direction="{p["direction"]}"'
    if p["default"] is not None and bind is None: s += f' Default={quoteattr(p["default"])}'
    return s + '/>'

def bind_of(p):
    if p["bind"]: return p["bind"]
    last = p["path"].split("/")[-1]
    return last[1:] if last.startswith("@") else last

def sqlite_xml(spec):
    out = []
    if spec["comment"]: out.append(f'  <!-- {spec["comment"]} -->')
    if spec["statements"] is None:
        out.append(f'  <Command Name="{spec["name"]}" Type="Text"{skip_attr(spec)}>')
    else:
        out.append(f'  <Command Name="{spec["name"]}" Type="StoredProc" Procedure="{spec["proc"] or "usp_" + spec["name"]}"{skip_attr(spec)}>')
    out.extend(param_xml(p) for p in spec["params"])
    if spec["statements"] is None:
        out.append(f'    <Text>{escape(spec["text"])}</Text>')
    else:
        for st in spec["statements"]:
            if isinstance(st, tuple):
                out.append(f'    <Statement ResultSet="false">{escape(st[0])}</Statement>')
            else:
                out.append(f'    <Statement>{escape(st)}</Statement>')
    out.append('  </Command>')
    return out

# ---- PostgreSQL: quoted mixed-case identifiers, "?" markers in order, a few functions renamed ----
import re
# The level table keeps unquoted (folded) names on PostgreSQL: the database installer reads it as SQL Server
# would, "select max(LevelID) from DBLevel".
UNQUOTED = {"DBLevel", "LevelID"}
TOKEN = re.compile(r"'(?:[^']|'')*'|:[A-Za-z_][A-Za-z0-9_]*|[A-Za-z_][A-Za-z0-9_]*|\$\$|.", re.S)
def pg_sql(text, params):
    """The SQL with identifiers quoted and :Name markers as "?"; the parameters in marker order."""
    by_bind = {bind_of(p): p for p in params}
    out, order = [], []
    for tok in TOKEN.findall(text):
        if tok.startswith("'"):
            out.append(tok)
        elif tok.startswith(":") and len(tok) > 1:
            p = by_bind[tok[1:]]
            order.append(p)
            # Typed, so that the server knows the type of a null value too ("? is null").
            out.append("cast(? as " + PG_TYPES.get(p["type"], "varchar") + ")")
        elif re.match(r"[A-Za-z_]", tok) and any(c.isupper() for c in tok) and tok not in UNQUOTED:
            out.append('"' + tok + '"')
        else:
            out.append(tok)
    sql = "".join(out)
    sql = sql.replace("instr(", "strpos(").replace("datetime('now')", "localtimestamp(0)")
    return integer_counts(sql), order

def integer_counts(sql):
    """count(...) as a 32-bit integer, as SQL Server's count gives it (PostgreSQL's is a bigint)."""
    out, i = [], 0
    while True:
        at = sql.find("count(", i)
        if at < 0 or (at > 0 and (sql[at - 1].isalnum() or sql[at - 1] == "_")):
            if at < 0:
                out.append(sql[i:]); return "".join(out)
            out.append(sql[i:at + 6]); i = at + 6; continue
        depth, j = 0, at + 5
        while True:
            depth += {"(": 1, ")": -1}.get(sql[j], 0)
            if depth == 0: break
            j += 1
        out.append(sql[i:at] + "cast(count(" + integer_counts(sql[at + 6:j]) + ") as integer)")
        i = j + 1

PG_TYPES = {"adVarChar": "varchar", "adInteger": "integer", "adBoolean": "boolean", "adDBTimeStamp": "timestamp"}
PG_FUNCTIONS = {"CreateMOSPARFromATRRSRow", "CreatePARFromMOSConversion", "ImportBatchesINS", "ATRRSImportBatchComplete"}
def pg_xml(spec):
    out = []
    if spec["comment"]: out.append(f'  <!-- {spec["comment"]} -->')
    if spec["name"] in PG_FUNCTIONS:
        proc = (spec["proc"] or "usp_" + spec["name"]).lower()
        out.append(f'  <Command Name="{spec["name"]}" Type="StoredProc" Procedure="{proc}">')
        for p in spec["params"]:
            out.append(param_xml(p, "new_" + bind_of(p).lower() if p["direction"] else bind_of(p)))
        out.append('  </Command>')
        return out
    texts = [spec["pg_text"] or spec["text"]] if spec["statements"] is None else [st[0] if isinstance(st, tuple) else st for st in spec["statements"]]
    sqls, order = [], []
    for t in texts:
        sql, o = pg_sql(t, spec["params"]); sqls.append(sql); order += o
    out.append(f'  <Command Name="{spec["name"]}" Type="Text"{skip_attr(spec)}>')
    if not order:  # positional-only or parameterless: keep the declared list
        order = [p for p in spec["params"] if p["path"] is None]
    out.extend(param_xml(p, bind_of(p)) for p in order)
    joined = ";\n".join(sqls)
    out.append(f"    <Text>{escape(joined)}</Text>")
    out.append('  </Command>')
    return out

# The three reasons of a tracked soldier as 1 or 0 (the NonMOSQ row joined as n).
REASONS = ", ".join(f"case when n.{r} then 1 else 0 end as {r}" for r in ("ReasonMOS", "ReasonASI", "ReasonSecurityClearance"))
# The pay grade of a rank.
PAYGRADE = ("case s.Grade when 'PVT' then 'E1' when 'PV2' then 'E2' when 'PFC' then 'E3' when 'SPC' then 'E4' "
            "when 'CPL' then 'E4' when 'SGT' then 'E5' when 'SSG' then 'E6' when 'SFC' then 'E7' when 'MSG' then 'E8' "
            "when '1SG' then 'E8' when 'SGM' then 'E9' when 'CSM' then 'E9' end")

UPC = P("@UPC", "UPC", size=8); MPC = P("@MPC", "MPC", size=4); LOGIN = P("@Login", "Login", size=40)

# The unit named by UPC and every unit below it, from that unit down through the Units_ParentUPC index (no unit
# at all without UPC): the reads of one unit do not grow with the rest of the database.
UNIT_TREE = ("with recursive Org (UPC) as (select UPC from Units where UPC = :UPC "
             "union select u.UPC from Org o join Units u on u.ParentUPC = o.UPC)")
cmd("NonMOSQSEL", [UPC, MPC],
  # The soldiers of the units and those they track, each found through its unit's index; every soldier without UPC.
  UNIT_TREE + ", Picked (SoldierID) as (select SoldierID from Soldiers where :UPC is null "
  "union select s.SoldierID from Org o join Soldiers s on s.UPC = o.UPC "
  "union select n.SoldierID from Org o join NonMOSQ n on n.UPC = o.UPC) "
  "select s.SoldierID, s.SSN, s.LastName, s.FirstName, s.Grade, s.PMOS, s.DMOS, s.DutyPosition, "
  "coalesce(n.UPC, s.UPC) as UPC, s.UPC as SoldierUPC, s.MPC, "
  "case when n.StatusID is not null then n.StatusID when n.SoldierID is not null or s.PMOS != s.DMOS then 0 end as StatusID, "
  "st.Description as Status, n.StatusDate, n.Remarks "
  "from Picked p join Soldiers s on s.SoldierID = p.SoldierID left join NonMOSQ n on n.SoldierID = s.SoldierID "
  "left join NonMOSQStatus st on st.StatusID = case when n.StatusID is not null then n.StatusID "
  "when n.SoldierID is not null or s.PMOS != s.DMOS then 0 end "
  "where (n.StatusID is null or n.StatusID != 99) and (:MPC is null or s.MPC = :MPC) "
  "order by s.LastName, s.FirstName, s.SSN",
  comment="Every soldier of the units whose tracking is not completed: non-MOSQ soldiers with their tracking status "
          "(0: not tracked yet), MOS-qualified untracked soldiers without StatusID.")
cmd("NonMOSQTrackingSEL", [UPC, MPC],
  ORG + " select s.SoldierID, s.SSN, s.LastName, s.FirstName, n.UPC, s.UPC as SoldierUPC, s.MPC, n.StatusID, n.StatusDate "
  "from NonMOSQ n join Soldiers s on s.SoldierID = n.SoldierID "
  "where n.StatusID is not null "
  "and (:UPC is null or n.UPC in (select UPC from Org)) and (:MPC is null or s.MPC = :MPC) order by s.SSN",
  comment="The soldiers the application tracks with a status, completed ones (99) included.")
cmd("NonMOSQStatistics", [UPC, MPC],
  ORG + " select u.UPC, u.MPC, u.Name, count(s.SoldierID) as Assigned, "
  "count(case when n.StatusID is not null and n.StatusID != 99 then 1 end) as NonMOSQ, "
  "count(s.SoldierID) - count(case when n.StatusID is not null and n.StatusID != 99 then 1 end) as MOSQ, "
  "count(s.SoldierID) as TotalSoldiers, "
  "count(s.SoldierID) - count(case when n.StatusID is not null and n.StatusID != 99 then 1 end) as MOSQTotal, "
  "count(case when n.StatusID is not null and n.StatusID != 99 then 1 end) as NonMOSQTotal, "
  "count(case when n.StatusID is not null and n.StatusID != 99 and n.ReasonMOS then 1 end) as NonMOSQDueToMOS, "
  "count(case when n.StatusID is not null and n.StatusID != 99 and n.ReasonASI then 1 end) as NonMOSQDueToASI, "
  "count(case when n.StatusID is not null and n.StatusID != 99 and n.ReasonSecurityClearance then 1 end) as NonMOSQDueToSecurity "
  "from Units u join Org o on o.UPC = u.UPC left join Soldiers s on s.UPC = u.UPC left join NonMOSQ n on n.SoldierID = s.SoldierID "
  "where :MPC is null or u.MPC = :MPC group by u.UPC, u.MPC, u.Name order by u.UPC",
  comment="One row per unit of the subtree: assigned, non-MOSQ and MOSQ soldiers, and the summary report's totals "
          "(non-MOSQ by reason).")

soldier_sets = [
  "select s.SoldierID, s.SSN, s.LastName, s.FirstName, s.Grade, s.UPC, s.MPC, s.PMOS, s.DMOS, s.DutyPosition, s.ETSDate, "
  "n.UPC as TrackingUPC, n.StatusID, n.StatusDate, n.Remarks from Soldiers s left join NonMOSQ n on n.SoldierID = s.SoldierID where s.SoldierID = :SoldierID",
  "select m.Code, m.Title, m.Family, case when m.Code = s.PMOS then 'P' else 'D' end as Kind from Soldiers s join MOS m on m.Code in (s.PMOS, s.DMOS) where s.SoldierID = :SoldierID order by Kind desc",
  "select DutyPositionID, Paragraph, Line, Title, MOS, Grade from DutyPositions where SoldierID = :SoldierID order by DutyPositionID",
  "select FlagID, FlagType, FlagDate, Remarks from SoldierFlags where SoldierID = :SoldierID order by FlagDate",
  "select NoteID, NoteDate, Note, CreatedBy from TrainingPlanNotes where SoldierID = :SoldierID order by NoteDate",
  "select o.OrderID, o.SSN_SM, o.OrderNumber, o.OrderDate, o.OrderType, o.MOS, o.Remarks from MILPOOrders o join Soldiers s on s.SSN = o.SSN_SM where s.SoldierID = :SoldierID order by o.OrderDate",
  "select p.PARID, p.SSN_SM, p.PARTypeID, t.Description as PARType, p.Authority, p.Remarks, p.KeepAtState, p.MOSFrom, p.MOSTo, p.EffectiveDate, p.CreatedBy, p.CreatedDate "
  "from PARs p join PARTypes t on t.PARTypeID = p.PARTypeID join Soldiers s on s.SSN = p.SSN_SM where s.SoldierID = :SoldierID order by p.PARID",
  "select DocumentID, DocumentType, DocumentDate, Title from PERMSDocuments where SoldierID = :SoldierID order by DocumentID",
]
for t in SOLDIER_ATRRS:
    soldier_sets.append(f"select {ATRRS_COLS} from {t} a join Soldiers s on s.SSN = a.SSN where s.SoldierID = :SoldierID order by a.ATRRSID")
cmd("NonMOSQSoldierSEL", [P("@SoldierID", "SoldierID", type="adInteger")], statements=soldier_sets,
    comment="The soldier's row, then MOS, duty positions, flags, notes, orders, PARs, documents and the eleven ATRRS sets.")
cmd("NonMOSQUPD", [P("@SoldierID", "SoldierID", type="adInteger"), P("@StatusID", "StatusID", type="adInteger"),
                   P("@Remarks", "Remarks", size=255)],
    statements=["insert into NonMOSQ (SoldierID, UPC, StatusID, StatusDate, Remarks) "
                "select SoldierID, UPC, :StatusID, datetime('now'), :Remarks from Soldiers where SoldierID = :SoldierID "
                "on conflict (SoldierID) do update set StatusID = excluded.StatusID, StatusDate = excluded.StatusDate, Remarks = excluded.Remarks"],
    comment="Tracking status of one soldier (the soldier row of a Soldier document).")

atrrs_sets = [ORG + f" select {ATRRS_COLS} from {t} a join Org o on o.UPC = a.UPC order by a.UPC, a.SSN, a.ATRRSID" for t in ATRRS_DOC]
cmd("ATRRSSEL", [UPC, MPC], statements=atrrs_sets, comment="The eleven ATRRS sets of a unit and the units below it.")
cmd("ATRRSQualifiedSEL", [LOGIN],
  "select a.ATRRSID as ATRRSQualifiedID, a.SSN, a.Name, a.UPC, a.Course, a.ClassNumber, a.EndDate, a.MOS, "
  "s.SoldierID, s.LastName, s.FirstName, s.Grade, s.PMOS, s.DMOS "
  "from ATRRSQualified a left join Soldiers s on s.SSN = a.SSN where a.PARCreated = false order by a.SSN, a.ATRRSID",
  comment="ATRRS-qualified rows that have no PAR yet.")
cmd("ATRRSQualifiedUPD", [P("@ATRRSQualifiedID", "ATRRSQualifiedID", type="adInteger"),
                          P("@Reviewed", "Reviewed", type="adBoolean"), P("@Remarks", "Remarks", size=255)],
  "update ATRRSQualified set Reviewed = coalesce(:Reviewed, Reviewed), Remarks = coalesce(:Remarks, Remarks) where ATRRSID = :ATRRSQualifiedID")
cmd("TrainingPlansSEL", [UPC, MPC, LOGIN, P("@ActionPlanIncomplete", "ActionPlanIncomplete", size=1)],
  ORG + " select t.TrainingPlanID, t.SoldierID, s.SSN, s.LastName, s.FirstName, t.UPC, s.MPC, t.Course, t.ActionPlan, "
  "t.DueDate, t.CompletionDate, t.CreatedBy, s.Grade as Rank, s.LastName || ', ' || s.FirstName as SoldierName, "
  "t.ATRRSStatusID, st.Description as ATRRSStatus, " + REASONS + " "
  "from TrainingPlans t join Org o on o.UPC = t.UPC join Soldiers s on s.SoldierID = t.SoldierID "
  "left join NonMOSQ n on n.SoldierID = t.SoldierID left join ATRRSStatuses st on st.ATRRSStatusID = t.ATRRSStatusID "
  "where (:MPC is null or s.MPC = :MPC) and (:ActionPlanIncomplete is null or :ActionPlanIncomplete != '1' or t.CompletionDate is null) "
  "order by t.UPC, s.LastName, t.DueDate")
union = " union all ".join(f"select '{t}' as Category, {ATRRS_COLS} from {t} a join Org o on o.UPC = a.UPC" for t in ATRRS)
detail = " union all ".join(
  f"select '{t}' as Category, {ATRRS_COLS}, u.Name as UnitName, st.ATRRSStatusID, st.Description as Source, s.SoldierID, "
  f"s.DMOS, s.PMOS, s.SMOS, s.AMOS, a.Phase, a.StartDate as ReportDate, a.EndDate as GraduationDate, "
  f"b.StartedAt as DateImported "
  f"from {t} a join Org o on o.UPC = a.UPC join ATRRSStatuses st on st.ATRRSStatusID = {i + 1} "
  f"left join Units u on u.UPC = a.UPC left join Soldiers s on s.SSN = a.SSN "
  f"left join ImportBatches b on b.ImportBatchID = a.ImportBatchID" for i, t in enumerate(ATRRS))
cmd("ATRRSByOrgSEL", [UPC, MPC, LOGIN], ORG + " " + detail + " order by 6, 14, 5, 2",
  comment="Every ATRRS row of a unit and the units below it, named by its table in Category, with the ATRRS detail "
          "report's columns (ATRRSStatusID numbers the tables); by unit, record type and name.")
cmd("ATRRSViewSEL", [P("ATRRS/@UPC", "UPC", size=8), P("ATRRS/@SSN", "SSN", size=9),
                     P("ATRRS/@Category", "Category", size=40), P("ATRRS/@Login", "Login", size=40)],
  ORG + " select * from (" + union + ") v where (:SSN is null or v.SSN = :SSN) and (:Category is null or v.Category = :Category) order by 1, 4, 2",
  comment="The request document itself is the parameter node: paths start above its element.")
cmd("NCOESSEL", [UPC, P("@Course", "Course", size=10), P("@Status", "Status", size=20), LOGIN],
  ORG + " select c.NCOESID, c.SoldierID, s.SSN, s.LastName, s.FirstName, s.Grade, c.UPC, c.Course, c.Status, c.ReportDate, c.GraduationDate, "
  "u.Name as UnitName, " + PAYGRADE + " as PayGrade, s.Grade as Rank, s.LastName || ', ' || s.FirstName as Name, "
  "s.NCOEducationLevel, s.NCOEducationEnrolled, c.Source, c.Category, c.ImportDate "
  "from NCOES c join Org o on o.UPC = c.UPC join Soldiers s on s.SoldierID = c.SoldierID join Units u on u.UPC = c.UPC "
  "where (:Course is null or c.Course = :Course) and (:Status is null or c.Status = :Status) "
  "order by u.Name, s.LastName, s.FirstName, s.SSN, c.NCOESID",
  comment="NCOES courses with the NCOES report's columns, ordered by unit name, then soldier (a soldier's rows together).")
cmd("MOSSEL", [P("@Code", "Code", size=5), UPC, LOGIN, P("@IncludeDMOS", "IncludeDMOS", size=1),
               P("@IncludeRecordsWithPARs", "IncludeRecordsWithPARs", size=1)],
  ORG + " select s.SoldierID, s.SSN, s.LastName, s.FirstName, s.Grade, s.UPC, s.MPC, s.PMOS, s.DMOS, s.DutyPosition, "
  "u.Name as OrganizationName, s.Grade as Rank, s.LastName || ', ' || s.FirstName as SoldierName, s.SMOS, s.AMOS, "
  "s.DutyPosition as PositionTitle, s.DateOfRank, " + REASONS + ", "
  "(select max(tp.CompletionDate) from TrainingPlans tp where tp.SoldierID = s.SoldierID) as TrainingPlanCompletionDate "
  "from Soldiers s join Org o on o.UPC = s.UPC join Units u on u.UPC = s.UPC left join NonMOSQ n on n.SoldierID = s.SoldierID "
  "where (:Code is null or s.PMOS = :Code or (:IncludeDMOS = '1' and s.DMOS = :Code)) "
  "and (:IncludeRecordsWithPARs is null or :IncludeRecordsWithPARs != '0' or not exists "
  "(select 1 from PARs p where p.SSN_SM = s.SSN and (p.MOSFrom = :Code or p.MOSTo = :Code))) order by s.UPC, s.LastName, s.FirstName, s.SSN",
  comment="Soldiers of a unit (and below) holding an MOS as primary or, with IncludeDMOS 1, as duty MOS, by unit, with the MOS report's columns.")

# The SSNs of the nine pieces as the rows of a table S(SSN), so that the lookup goes through the SSN index: each
# piece (a comma-separated list, maybe ending with a comma; null when unset) read as a JSON array on SQLite (its
# backslashes and quotes escaped first) or split with string_to_array on PostgreSQL. union drops repeats.
def ssn_set(dialect):
    if dialect == "sqlite":
        one = lambda i: ("select value as SSN from json_each('[\"' || replace(replace(replace(:SSNs%d, '\\', '\\\\'), "
                         "'\"', '\\\"'), ',', '\",\"') || '\"]')" % i)
    else:
        one = lambda i: "select unnest(string_to_array(:SSNs%d, ',')) as SSN" % i
    return "with S(SSN) as (" + " union ".join(one(i) for i in range(1, 10)) + ") "
ssn_params = [P(None, f"SSNs{i}", size=4000) for i in range(1, 10)]
def ssn_cmd(name, select, join, order, comment=None):
    text = lambda d: ssn_set(d) + select + " from S " + join + " where S.SSN <> '' order by " + order
    cmd(name, ssn_params, text("sqlite"), comment=comment, pg_text=text("postgresql"))
ssn_cmd("MOSPARSForSoldiers",
  "select p.PARID, p.SSN_SM, p.PARTypeID, t.Description as PARType, p.Authority, p.Remarks, p.KeepAtState, p.MOSFrom, p.MOSTo, "
  "p.EffectiveDate, p.CreatedBy, p.CreatedDate",
  "join PARs p on p.SSN_SM = S.SSN join PARTypes t on t.PARTypeID = p.PARTypeID", "p.SSN_SM, p.PARID",
  comment="PARs of a comma-separated SSN list, given in up to nine pieces by position (pieces may end with a comma).")
ssn_cmd("MOSOrdersForSoldiers",
  "select o.OrderID, o.SSN_SM, o.OrderNumber, o.OrderDate, o.OrderType, o.MOS, o.Remarks",
  "join MILPOOrders o on o.SSN_SM = S.SSN", "o.SSN_SM, o.OrderDate, o.OrderID")

par_settings = lambda base: [P(base + "@PARTypeID", "PARTypeID", type="adInteger"), P(base + "@Authority", "Authority", size=60),
                P(base + "@Remarks", "Remarks", size=255), P(base + "@KeepAtState", "KeepAtState", type="adBoolean", default="False"),
                P(base + "@Login", "Login", size=40)]
cmd("CreateMOSPARFromATRRSRow",
    [P("@ATRRSQualifiedID", "ATRRSQualifiedID", type="adInteger")] + par_settings("/*/") +
    [P("@PARID", "PARID", type="adInteger", direction="Output")],
    statements=[("insert into PARs (SSN_SM, PARTypeID, Authority, Remarks, KeepAtState, MOSTo, ATRRSQualifiedID, EffectiveDate, CreatedBy, CreatedDate) "
                "values ((select SSN from ATRRSQualified where ATRRSID = :ATRRSQualifiedID), :PARTypeID, :Authority, :Remarks, :KeepAtState, "
                "(select MOS from ATRRSQualified where ATRRSID = :ATRRSQualifiedID), :ATRRSQualifiedID, datetime('now'), :Login, datetime('now'))",),
                ("update ATRRSQualified set PARCreated = true where ATRRSID = :ATRRSQualifiedID",),
                ("select last_insert_rowid() as PARID",)],
    comment="A PAR for one ATRRS-qualified row (an unknown row fails on SSN_SM); settings and Login come from the document element.")
cmd("CreatePARFromMOSConversion",
    [P("@SSN", "SSN", size=9), P("@MOSFrom", "MOSFrom", size=5), P("@MOSTo", "MOSTo", size=5),
     P("@EffectiveDate", "EffectiveDate", type="adDBTimeStamp")] + par_settings("../") +
    [P("@PARID", "PARID", type="adInteger", direction="Output")],
    statements=[("insert into PARs (SSN_SM, PARTypeID, Authority, Remarks, KeepAtState, MOSFrom, MOSTo, EffectiveDate, CreatedBy, CreatedDate) "
                "values ((select SSN from Soldiers where SSN = :SSN), :PARTypeID, :Authority, :Remarks, :KeepAtState, :MOSFrom, :MOSTo, "
                "coalesce(:EffectiveDate, datetime('now')), :Login, datetime('now'))",),
                ("select last_insert_rowid() as PARID",)],
    comment="A conversion PAR for one MOS element of CreateMOSPARs; settings and Login come from its parent.")
cmd("ImportBatchesINS", [P("@DestinationTable", "DestinationTable", size=40), P("@Login", "Login", size=40),
                         P("@ImportBatchID", "ImportBatchID", type="adInteger", direction="Output")],
    statements=[("insert into ImportBatches (DestinationTable, Login, StartedAt) values (:DestinationTable, :Login, datetime('now'))",),
                ("select last_insert_rowid() as ImportBatchID",)],
    comment="A new import batch; its identifier goes back into ImportBatchID.")
count = " + ".join(f"(select count(*) from {t} where ImportBatchID = :ImportBatchID)" for t in ATRRS)
cmd("ATRRSImportBatchComplete", [P("@ImportBatchID", "ImportBatchID", type="adInteger"),
                                 P("@RecordCount", "RecordCount", type="adInteger", direction="Output")],
    statements=[("update ImportBatches set CompletedAt = datetime('now'), RecordCount = " + count +
                 " where ImportBatchID = :ImportBatchID",),
                ("select RecordCount from ImportBatches where ImportBatchID = :ImportBatchID",)],
    comment="A batch's end: the rows its imports stored are counted, and the count goes back into RecordCount.")
for t in ATRRS:
    ps = [P("../@ImportBatchID", "ImportBatchID", type="adInteger"), P("@SSN", "SSN", size=9), P("@Name", "Name", size=40),
          P("@UPC", "UPC", size=8), P("@Course", "Course", size=20), P("@Class", "ClassNumber", size=6),
          P("@StartDate", "StartDate", type="adDBTimeStamp"), P("@EndDate", "EndDate", type="adDBTimeStamp"),
          P("@Status", "Status", size=20), P("@Remarks", "Remarks", size=255)]
    cols = "ImportBatchID, SSN, Name, UPC, Course, ClassNumber, StartDate, EndDate, Status, Remarks"
    vals = ":ImportBatchID, :SSN, :Name, :UPC, :Course, :ClassNumber, :StartDate, :EndDate, :Status, :Remarks"
    if t == "ATRRSQualified":
        ps.append(P("@MOS", "MOS", size=5)); cols += ", MOS"; vals += ", :MOS"
    # A row whose fields are all empty (the empty line after a final line break) is skipped by the executor
    # (SkipWhenEmpty), so the insert is a one-row VALUES statement: inside a transaction SQLite runs an
    # "insert ... select ... where" with a statement journal, a copy of every page it changes.
    cmd(t + "INS", ps, f"insert into {t} ({cols}) values ({vals})", skip_when_empty=[bind_of(p) for p in ps[1:]],
        comment=(f"One row of an ATRRS export file into {t}; a row whose fields are all empty is skipped."
                 if t == ATRRS[0] else None))

def write(path, dialect, app, emit):
    body = []
    for spec in specs: body.extend(emit(spec))
    open(path, "w").write('<?xml version="1.0" encoding="UTF-8"?>\n<!-- SQL catalog of the application "' + app + '", ' + dialect +
      ' dialect, written by ../make_catalogs.py. Format: ../README.md. -->\n<SQLCatalog Dialect="' + dialect + '" Version="1">\n' +
      "\n".join(body) + "\n</SQLCatalog>\n")

ROOT = os.path.dirname(os.path.abspath(__file__))
write(os.path.join(ROOT, "sqlite", "catalog.xml"), "SQLite", "Tessaly", sqlite_xml)
write(os.path.join(ROOT, "postgresql", "catalog.xml"), "PostgreSQL", "Tessaly", pg_xml)
specs.clear()
cmd("SIDPERS_NonMOSQSummarySEL", [UPC, MPC],
  ORG + " select u.UPC, u.MPC, u.Name, count(s.SoldierID) as Assigned, count(case when s.PMOS != s.DMOS then 1 end) as NonMOSQ "
  "from Units u join Org o on o.UPC = u.UPC left join Soldiers s on s.UPC = u.UPC where :MPC is null or u.MPC = :MPC "
  "group by u.UPC, u.MPC, u.Name order by u.UPC",
  comment="Per unit of the subtree: assigned soldiers and those whose primary MOS is not their duty MOS.")
write(os.path.join(ROOT, "sqlite", "catalog_sidpers.xml"), "SQLite", "TessalySIDPERS", sqlite_xml)
write(os.path.join(ROOT, "postgresql", "catalog_sidpers.xml"), "PostgreSQL", "TessalySIDPERS", pg_xml)

# ---- PostgreSQL schema and fixture rows, from the SQLite scripts ----
def pg_script(text):
    out = []
    for tok in TOKEN.findall(text):
        if tok.startswith("'") or tok.startswith("--"):
            out.append(tok)
        elif re.match(r"[A-Za-z_]", tok) and any(c.isupper() for c in tok) and tok not in UNQUOTED:
            out.append('"' + tok + '"')
        else:
            out.append(tok)
    return "".join(out)
TYPES = [(r"\bINTEGER primary key\b", "integer generated by default as identity primary key"), (r"\bINT\b", "integer"),
         (r"\bVARCHAR\(", "varchar("), (r"\bCHAR\(", "varchar("), (r"\bDATE\b", "timestamp(0)"),
         (r"\bBIT not null default 0\b", "boolean not null default false"), (r"\bBIT\b", "boolean")]
def strip_comments(text):
    return "\n".join(l for l in text.split("\n") if not l.lstrip().startswith("--"))
schema = strip_comments(open(os.path.join(ROOT, "sqlite", "schema.sql")).read())
for pat, rep in TYPES: schema = re.sub(pat, rep, schema)
schema = pg_script(schema)
fixture = pg_script(strip_comments(open(os.path.join(ROOT, "sqlite", "fixture.sql")).read()))
identities = re.findall(r'create table "(\w+)" \(\n  "(\w+)" integer generated by default as identity', schema)
fixture += "\n-- Identities go on after the fixture's explicit keys.\n" + "".join(
    f"select setval(pg_get_serial_sequence('\"{t}\"', '{c}'), coalesce(max(\"{c}\"), 0) + 1, false) from \"{t}\";\n" for t, c in identities)
head = "-- Written by ../make_catalogs.py from ../sqlite/{0}; do not edit here.\n"
open(os.path.join(ROOT, "postgresql", "schema.sql"), "w").write(head.format("schema.sql") + schema.strip() + "\n")
open(os.path.join(ROOT, "postgresql", "fixture.sql"), "w").write(head.format("fixture.sql") + fixture.strip() + "\n")

# ---- The database installer's folder of each dialect: DBUpdates.xml and its level scripts ----
# Level 1 makes the tables, level 2 adds the reference rows the application relies on (from the fixture), level 3
# the write procedures (PostgreSQL functions; on SQLite they come with the catalog), level 4 the unit reads'
# indexes and level 5 the ATRRS tables' batch indexes, where level 1 of an older schema lacked them. Every script
# selects the database itself and records its level in DBLevel.
REFERENCE_TABLES = ["NonMOSQStatus", "PARTypes", "ATRRSStatuses"]
def reference_rows(fixture_text):
    stmts = [st.strip() for st in fixture_text.split(";")]
    return "".join(st + ";\n" for st in stmts for t in REFERENCE_TABLES if st.startswith("insert into " + t + " ("))
def level_script(body, level):
    return ("use Tessaly\r\ngo\r\n" + body.strip().replace("\r\n", "\n").replace("\n", "\r\n") +
            "\r\ngo\r\ninsert into DBLevel (LevelID) values (" + str(level) + ")\r\n")
sqlite_schema = open(os.path.join(ROOT, "sqlite", "schema.sql")).read().replace("insert into DBLevel (LevelID) values (1);\n", "")
sqlite_reference = reference_rows(strip_comments(open(os.path.join(ROOT, "sqlite", "fixture.sql")).read()))
pg_schema = schema.replace("insert into DBLevel (LevelID) values (1);\n", "")
# Level 4 gives a database made before them the indexes that the unit reads walk (level 1 makes them already).
UNIT_INDEXES = ("create index if not exists Units_ParentUPC on Units (ParentUPC);\n"
                "create index if not exists NonMOSQ_UPC on NonMOSQ (UPC);")
# Level 5 gives such a database the ATRRS tables' indexes on ImportBatchID, which a batch's count (and the
# delete of a batch, through the foreign key) reads.
BATCH_INDEXES = "\n".join(f"create index if not exists {t}_ImportBatchID on {t} (ImportBatchID);" for t in ATRRS)
levels = {
    "sqlite": [sqlite_schema, sqlite_reference, "-- The write procedures of this dialect come with its SQL catalog.\nselect 1;",
               UNIT_INDEXES, BATCH_INDEXES],
    "postgresql": [pg_schema, pg_script(sqlite_reference), open(os.path.join(ROOT, "postgresql", "functions.sql")).read(),
                   pg_script(UNIT_INDEXES), pg_script(BATCH_INDEXES)],
}
UPDATES = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by ../../make_catalogs.py: the database installer's description of the application database. -->
<DatabaseUpdates>
  <Database Name="Tessaly"/>
  <Scripts>
    <SQLScript DBLevel="1" Name="Level1.sql">Creating the tables...</SQLScript>
    <SQLScript DBLevel="2" Name="Level2.sql">Adding the reference rows...</SQLScript>
    <SQLScript DBLevel="3" Name="Level3.sql">Adding the write procedures...</SQLScript>
    <SQLScript DBLevel="4" Name="Level4.sql">Adding the indexes of the unit reads...</SQLScript>
    <SQLScript DBLevel="5" Name="Level5.sql">Adding the indexes of the import batches...</SQLScript>
  </Scripts>
</DatabaseUpdates>
"""
for dialect, bodies in levels.items():
    folder = os.path.join(ROOT, dialect, "install")
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "DBUpdates.xml"), "w").write(UPDATES)
    for n, body in enumerate(bodies, 1):
        open(os.path.join(folder, "Level%d.sql" % n), "w", newline="").write(level_script(body, n))
