-- Checks an ERP database that already exists before the workstations are
-- pointed at it. Run it with keldan-sql under the login the launcher will
-- use (the DBinfo UserID of the site file), so that the rights reported are
-- the launcher's:
--
--   export KELDAN_ENGINE=odbc
--   read -rs SQLCMDPASSWORD && export SQLCMDPASSWORD
--   keldan-sql --headers -U <login> -S <server> -d <database> < /usr/share/keldan/check-database.sql
--
-- It changes nothing. It prints one line per check: what was checked, what
-- was found, and OK, CHECK (works, but read the guide) or PROBLEM (the
-- launcher will fail). One batch: it begins with SET, so keldan-sql sends it
-- to the server directly rather than through COMMON_SP, which may be missing.

SET NOCOUNT ON;
DECLARE @result TABLE (n int IDENTITY(1, 1), [check] nvarchar(60), found nvarchar(400), verdict nvarchar(10));

-- Korean text survives only in a Korean or UTF-8 collation; the statements
-- write column names in mixed case and compare codes as typed, so it must
-- be case-insensitive.
DECLARE @collation nvarchar(128) = CONVERT(nvarchar(128), DATABASEPROPERTYEX(DB_NAME(), 'Collation'));
INSERT INTO @result ([check], found, verdict)
VALUES ('collation', @collation,
        CASE WHEN @collation LIKE '%[_]CI[_]%' AND (@collation LIKE 'Korean[_]%' OR @collation LIKE '%[_]UTF8')
             THEN 'OK' ELSE 'PROBLEM' END);

-- Any level serves (the statements use ANSI joins); reported for the record.
INSERT INTO @result ([check], found, verdict)
SELECT 'compatibility level', CONVERT(nvarchar(10), compatibility_level), 'OK'
FROM sys.databases WHERE name = DB_NAME();

-- The tables and what the launcher does with each.
DECLARE @tables TABLE (name sysname, rights nvarchar(40));
INSERT INTO @tables VALUES
    ('company', 'SELECT'), ('human', 'SELECT'), ('department', 'SELECT'),
    ('sysuser', 'SELECT,INSERT,UPDATE,DELETE'), ('pgmgrant', 'SELECT,INSERT,UPDATE,DELETE'),
    ('sysinfo', 'SELECT,INSERT,UPDATE'), ('pgminfo', 'SELECT,INSERT,UPDATE');
INSERT INTO @result ([check], found, verdict)
SELECT 'table ' + t.name,
       CASE WHEN OBJECT_ID(t.name, 'U') IS NULL THEN 'missing' ELSE 'present' END,
       CASE WHEN OBJECT_ID(t.name, 'U') IS NULL THEN 'PROBLEM' ELSE 'OK' END
FROM @tables t;
INSERT INTO @result ([check], found, verdict)
SELECT 'right ' + p.permission + ' on ' + t.name,
       CASE ISNULL(HAS_PERMS_BY_NAME(t.name, 'OBJECT', p.permission), 0) WHEN 1 THEN 'granted' ELSE 'not granted' END,
       CASE ISNULL(HAS_PERMS_BY_NAME(t.name, 'OBJECT', p.permission), 0) WHEN 1 THEN 'OK' ELSE 'PROBLEM' END
FROM @tables t
CROSS JOIN (VALUES ('SELECT'), ('INSERT'), ('UPDATE'), ('DELETE')) AS p (permission)
WHERE ',' + t.rights + ',' LIKE '%,' + p.permission + ',%';

-- COMMON_SP: present, with the parameter @sSQL, executable by this login,
-- and giving back exactly the one result set of the statement it runs
-- (SET NOCOUNT ON keeps row counts of its own out of the way).
DECLARE @sp int = OBJECT_ID('COMMON_SP', 'P');
INSERT INTO @result ([check], found, verdict)
VALUES ('COMMON_SP', CASE WHEN @sp IS NULL THEN 'missing' ELSE 'present' END,
        CASE WHEN @sp IS NULL THEN 'PROBLEM' ELSE 'OK' END);
IF @sp IS NOT NULL
BEGIN
    DECLARE @parameter sysname = (SELECT TOP 1 name FROM sys.parameters WHERE object_id = @sp ORDER BY parameter_id);
    INSERT INTO @result ([check], found, verdict)
    VALUES ('COMMON_SP parameter', ISNULL(@parameter, 'none'),
            CASE WHEN @parameter = '@sSQL' THEN 'OK' ELSE 'PROBLEM' END);
    INSERT INTO @result ([check], found, verdict)
    VALUES ('right EXECUTE on COMMON_SP',
            CASE ISNULL(HAS_PERMS_BY_NAME('COMMON_SP', 'OBJECT', 'EXECUTE'), 0) WHEN 1 THEN 'granted' ELSE 'not granted' END,
            CASE ISNULL(HAS_PERMS_BY_NAME('COMMON_SP', 'OBJECT', 'EXECUTE'), 0) WHEN 1 THEN 'OK' ELSE 'PROBLEM' END);
    INSERT INTO @result ([check], found, verdict)
    VALUES ('COMMON_SP sets NOCOUNT ON',
            CASE WHEN OBJECT_DEFINITION(@sp) LIKE '%NOCOUNT ON%' THEN 'yes' ELSE 'no (or the text is hidden)' END,
            CASE WHEN OBJECT_DEFINITION(@sp) LIKE '%NOCOUNT ON%' THEN 'OK' ELSE 'CHECK' END);
    -- Two result sets of the same shape would give two rows here, a
    -- different shape an error.
    DECLARE @probe TABLE (v int);
    DECLARE @failure nvarchar(400) = NULL;
    BEGIN TRY
        INSERT INTO @probe EXEC COMMON_SP @sSQL = 'SELECT 1';
    END TRY
    BEGIN CATCH
        SET @failure = ERROR_MESSAGE();
    END CATCH;
    DECLARE @rows int = (SELECT COUNT(*) FROM @probe);
    INSERT INTO @result ([check], found, verdict)
    VALUES ('COMMON_SP returns one result set',
            ISNULL(@failure, CONVERT(nvarchar(10), @rows) + ' row(s) for SELECT 1'),
            CASE WHEN @failure IS NULL AND @rows = 1 THEN 'OK' ELSE 'PROBLEM' END);
END;

-- At least one manager, or nobody can open the management screens.
IF OBJECT_ID('sysuser', 'U') IS NOT NULL AND ISNULL(HAS_PERMS_BY_NAME('sysuser', 'OBJECT', 'SELECT'), 0) = 1
    INSERT INTO @result ([check], found, verdict)
    SELECT 'managers (sysmng_yn = Y)', CONVERT(nvarchar(10), COUNT(*)), CASE WHEN COUNT(*) > 0 THEN 'OK' ELSE 'CHECK' END
    FROM sysuser WHERE sysmng_yn = 'Y';

SELECT [check], found, verdict FROM @result ORDER BY n;
GO
