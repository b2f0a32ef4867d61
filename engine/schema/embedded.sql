-- The database of the KELDAN launcher in the embedded server's own dialect.
-- Every column is character data compared with TSQL (case and trailing
-- blanks ignored); the widths that the screens rely on are enforced, since
-- a server refuses a value it would have to truncate.

CREATE TABLE company (
    comp_cd TEXT COLLATE TSQL NOT NULL PRIMARY KEY CHECK (length(comp_cd) <= 1),
    comp_nm TEXT COLLATE TSQL
);

CREATE TABLE sysuser (
    comp_cd   TEXT COLLATE TSQL NOT NULL CHECK (length(comp_cd) <= 1),
    sawon     TEXT COLLATE TSQL NOT NULL CHECK (length(sawon) <= 5),
    password  TEXT COLLATE TSQL CHECK (length(password) <= 10),
    sysmng_yn TEXT COLLATE TSQL CHECK (length(sysmng_yn) <= 1),
    PRIMARY KEY (comp_cd, sawon)
);

CREATE TABLE human (
    comp_cd TEXT COLLATE TSQL NOT NULL CHECK (length(comp_cd) <= 1),
    sawon   TEXT COLLATE TSQL NOT NULL CHECK (length(sawon) <= 5),
    kornm   TEXT COLLATE TSQL,
    deptcd  TEXT COLLATE TSQL CHECK (length(deptcd) <= 5),
    outdt   TEXT COLLATE TSQL,
    PRIMARY KEY (comp_cd, sawon)
);

CREATE TABLE department (
    comp_cd TEXT COLLATE TSQL NOT NULL CHECK (length(comp_cd) <= 1),
    deptcd  TEXT COLLATE TSQL NOT NULL CHECK (length(deptcd) <= 5),
    deptnms TEXT COLLATE TSQL,
    PRIMARY KEY (comp_cd, deptcd)
);

CREATE TABLE sysinfo (
    sysmodule  TEXT COLLATE TSQL NOT NULL PRIMARY KEY CHECK (length(sysmodule) <= 5),
    module_knm TEXT COLLATE TSQL CHECK (length(module_knm) <= 20),
    module_enm TEXT COLLATE TSQL CHECK (length(module_enm) <= 40),
    server_ip  TEXT COLLATE TSQL,
    dbname     TEXT COLLATE TSQL,
    user_id    TEXT COLLATE TSQL,
    password   TEXT COLLATE TSQL,
    exepath    TEXT COLLATE TSQL CHECK (length(exepath) <= 5)
);

CREATE TABLE pgminfo (
    program_id TEXT COLLATE TSQL NOT NULL PRIMARY KEY CHECK (length(program_id) <= 12),
    program_nm TEXT COLLATE TSQL CHECK (length(program_nm) <= 20),
    use_yn     TEXT COLLATE TSQL CHECK (length(use_yn) <= 1),
    exepgm_yn  TEXT COLLATE TSQL CHECK (length(exepgm_yn) <= 1),
    sysmodule  TEXT COLLATE TSQL CHECK (length(sysmodule) <= 5)
);

CREATE TABLE pgmgrant (
    comp_cd    TEXT COLLATE TSQL NOT NULL CHECK (length(comp_cd) <= 1),
    sawon      TEXT COLLATE TSQL NOT NULL CHECK (length(sawon) <= 5),
    program_id TEXT COLLATE TSQL NOT NULL CHECK (length(program_id) <= 12),
    save_yn    TEXT COLLATE TSQL CHECK (length(save_yn) <= 1),
    delete_yn  TEXT COLLATE TSQL CHECK (length(delete_yn) <= 1),
    query_yn   TEXT COLLATE TSQL CHECK (length(query_yn) <= 1),
    print_yn   TEXT COLLATE TSQL CHECK (length(print_yn) <= 1),
    process_yn TEXT COLLATE TSQL CHECK (length(process_yn) <= 1),
    PRIMARY KEY (comp_cd, sawon, program_id)
);

CREATE INDEX pgminfo_sysmodule ON pgminfo (sysmodule);
CREATE INDEX pgmgrant_program ON pgmgrant (program_id);
-- The grant screen joins users to the staff on the employee number alone
-- and groups them by name: with the name in the index the join reads no
-- table rows and comes out in the order of the grouping. A session adds
-- this index to a database made before it (engine/upgrade.cpp).
CREATE INDEX human_sawon ON human (sawon, kornm);

-- The stored procedures of the database. kind 'select': the one parameter
-- holds one SELECT statement, which is run and whose rows are returned
-- unchanged; a value longer than max_length characters is refused.
CREATE TABLE keldan_procedures (
    name       TEXT COLLATE TSQL NOT NULL PRIMARY KEY,
    parameter  TEXT COLLATE TSQL NOT NULL,
    max_length INTEGER NOT NULL,
    kind       TEXT NOT NULL
);

INSERT INTO keldan_procedures (name, parameter, max_length, kind) VALUES ('COMMON_SP', '@sSQL', 8000, 'select');
