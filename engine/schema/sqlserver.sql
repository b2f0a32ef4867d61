-- The database of the KELDAN launcher for Microsoft SQL Server.
-- Run against an empty database with keldan-sql, which sends each batch
-- between GO lines whole (see sqlserver.md):
--   keldan-sql -U <login> -S <server> -d <database> < /usr/share/keldan/sqlserver.sql
-- The statements of the launcher use ANSI outer joins, so any compatibility
-- level serves. Character columns take the database's default collation,
-- which is expected to be case-insensitive.

CREATE TABLE company (
    comp_cd nvarchar(1)  NOT NULL PRIMARY KEY,
    comp_nm nvarchar(50) NULL
);
GO

CREATE TABLE sysuser (
    comp_cd   nvarchar(1)  NOT NULL,
    sawon     nvarchar(5)  NOT NULL,
    password  nvarchar(10) NULL,
    sysmng_yn nvarchar(1)  NULL,
    CONSTRAINT pk_sysuser PRIMARY KEY (comp_cd, sawon)
);
GO

CREATE TABLE human (
    comp_cd nvarchar(1)  NOT NULL,
    sawon   nvarchar(5)  NOT NULL,
    kornm   nvarchar(30) NULL,
    deptcd  nvarchar(5)  NULL,
    outdt   nvarchar(10) NULL,
    CONSTRAINT pk_human PRIMARY KEY (comp_cd, sawon)
);
GO

CREATE TABLE department (
    comp_cd nvarchar(1)  NOT NULL,
    deptcd  nvarchar(5)  NOT NULL,
    deptnms nvarchar(50) NULL,
    CONSTRAINT pk_department PRIMARY KEY (comp_cd, deptcd)
);
GO

CREATE TABLE sysinfo (
    sysmodule  nvarchar(5)   NOT NULL PRIMARY KEY,
    module_knm nvarchar(20)  NULL,
    module_enm nvarchar(40)  NULL,
    server_ip  nvarchar(100) NULL,
    dbname     nvarchar(128) NULL,
    user_id    nvarchar(128) NULL,
    password   nvarchar(128) NULL,
    exepath    nvarchar(5)   NULL
);
GO

CREATE TABLE pgminfo (
    program_id nvarchar(12) NOT NULL PRIMARY KEY,
    program_nm nvarchar(20) NULL,
    use_yn     nvarchar(1)  NULL,
    exepgm_yn  nvarchar(1)  NULL,
    sysmodule  nvarchar(5)  NULL
);
GO

CREATE TABLE pgmgrant (
    comp_cd    nvarchar(1)  NOT NULL,
    sawon      nvarchar(5)  NOT NULL,
    program_id nvarchar(12) NOT NULL,
    save_yn    nvarchar(1)  NULL,
    delete_yn  nvarchar(1)  NULL,
    query_yn   nvarchar(1)  NULL,
    print_yn   nvarchar(1)  NULL,
    process_yn nvarchar(1)  NULL,
    CONSTRAINT pk_pgmgrant PRIMARY KEY (comp_cd, sawon, program_id)
);
GO

CREATE INDEX pgminfo_sysmodule ON pgminfo (sysmodule);
CREATE INDEX pgmgrant_program ON pgmgrant (program_id);
-- The grant screen joins users to the staff on the employee number alone
-- and groups them by name.
CREATE INDEX human_sawon ON human (sawon, kornm);
GO

-- Runs the one SELECT statement in @sSQL and returns its rows unchanged.
-- NOCOUNT keeps row-count messages from coming before the result set.
CREATE PROCEDURE COMMON_SP
    @sSQL nvarchar(4000)
AS
BEGIN
    SET NOCOUNT ON;
    EXEC (@sSQL);
END
GO
