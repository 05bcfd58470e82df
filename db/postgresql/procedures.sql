-- The stored procedures of DEVADA as PL/pgSQL functions, named after the model's external
-- names (P_LMD_INS_DLOGIN → p_lmd_ins_dlogin), with the model's argument names, so that they are
-- called in named notation: SELECT * FROM p_lmd_upd_dlogin(dlogkey => 5, dlogvalide => 'N').
-- Outputs (inout arguments) are the result's columns.
--
-- A refusal raises "DEV-2xxxx: <message>" (11 characters, then a French message that never
-- contains the capitals "ORA": the data bus cuts there). Each function is one statement, so a
-- refusal leaves nothing of the call; inside a longer transaction the caller wraps the call in
-- a savepoint to keep what it wrote before. Any other error inside a procedure becomes DEV-20099.
-- Integer arguments are numeric so that a fractional value or a text holding an integer is
-- judged as the SQLite engine judges it.

-- Raises the procedure error "DEV-<code>: <message>".
CREATE FUNCTION devada_raise(code integer, message text) RETURNS void LANGUAGE plpgsql AS $fn$
BEGIN
  RAISE EXCEPTION USING MESSAGE = 'DEV-' || code || ': ' || replace(message, 'ORA', 'Ora');
END $fn$;

-- Called from a procedure's exception handler: its own refusals go on as they are, anything
-- else becomes DEV-20099 with the server's message.
CREATE FUNCTION devada_failure(state text, message text) RETURNS void LANGUAGE plpgsql AS $fn$
BEGIN
  IF state = 'P0001' AND message ~ '^DEV-2[0-9]{4}: ' THEN
    RAISE EXCEPTION USING MESSAGE = message;
  END IF;
  PERFORM devada_raise(20099, 'Erreur de la base de données : ' || message);
END $fn$;

-- A required integer argument.
CREATE FUNCTION devada_integer(value numeric, name text) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $fn$
BEGIN
  IF value IS NULL OR value <> trunc(value) OR abs(value) > 9223372036854775807 THEN
    PERFORM devada_raise(20012, 'L''argument ' || name || ' est obligatoire et doit être un nombre entier.');
  END IF;
  RETURN value::bigint;
END $fn$;

-- A text argument trimmed of white space at both ends; null reads as the empty string.
CREATE FUNCTION devada_trimmed(value text) RETURNS text LANGUAGE sql IMMUTABLE AS $fn$
  SELECT btrim(coalesce(value, ''), E' \t\n\r\f\v')
$fn$;

-- Oracle stores the empty string as null: so do we.
CREATE FUNCTION devada_text_or_null(value text) RETURNS text LANGUAGE sql IMMUTABLE AS $fn$
  SELECT nullif(value, '')
$fn$;

CREATE FUNCTION devada_check_width(value text, width integer, field text) RETURNS void LANGUAGE plpgsql AS $fn$
BEGIN
  IF length(value) > width THEN
    PERFORM devada_raise(20005, 'Le ' || field || ' dépasse ' || width || ' caractères.');
  END IF;
END $fn$;

CREATE FUNCTION devada_validity(value text) RETURNS text LANGUAGE plpgsql AS $fn$
BEGIN
  IF value IS NULL OR value NOT IN ('O', 'N') THEN
    PERFORM devada_raise(20003, 'La validité doit être O (valide) ou N (non valide).');
  END IF;
  RETURN value;
END $fn$;

-- The login must exist; it stays locked against deletion until the transaction ends.
CREATE FUNCTION devada_require_login(key bigint) RETURNS void LANGUAGE plpgsql AS $fn$
BEGIN
  PERFORM 1 FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = key FOR KEY SHARE;
  IF NOT FOUND THEN
    PERFORM devada_raise(20004, 'Le login n° ' || key || ' n''existe pas.');
  END IF;
END $fn$;

-- Keys of a chain: each key followed by "$"; with extra_dollar the chain ends with one more
-- "$". Keys repeated in the chain are taken once, in their first position.
CREATE FUNCTION devada_chain(chain text, extra_dollar boolean, what text) RETURNS bigint[] LANGUAGE plpgsql AS $fn$
DECLARE
  keys bigint[] := '{}';
  part text;
  pattern text := '^([0-9]+[$])+' || CASE WHEN extra_dollar THEN '[$]$' ELSE '$' END;
BEGIN
  IF chain IS NULL OR chain !~ pattern THEN
    PERFORM devada_raise(20006, 'La chaîne des ' || what || ' est mal formée.');
  END IF;
  FOREACH part IN ARRAY string_to_array(rtrim(chain, '$'), '$') LOOP
    IF part::numeric > 9223372036854775807 THEN
      PERFORM devada_raise(20006, 'La chaîne des ' || what || ' est mal formée.');
    END IF;
    IF NOT (part::bigint = ANY (keys)) THEN
      keys := keys || part::bigint;
    END IF;
  END LOOP;
  RETURN keys;
END $fn$;

-- --- Logins -------------------------------------------------------------------------

CREATE FUNCTION p_lmd_ins_dlogin(INOUT dlogkey integer, dloglogin text, dlognom text, dlogprenom text,
                                 dlogvalide text) LANGUAGE plpgsql AS $fn$
DECLARE
  login text := devada_trimmed(dloglogin);
  nom text := devada_trimmed(dlognom);
  prenom text := devada_trimmed(dlogprenom);
  valide text;
BEGIN
  IF login = '' THEN
    PERFORM devada_raise(20001, 'Le login est obligatoire.');
  END IF;
  PERFORM devada_check_width(login, 30, 'login');
  PERFORM devada_check_width(nom, 60, 'nom');
  PERFORM devada_check_width(prenom, 40, 'prénom');
  valide := devada_validity(dlogvalide);
  -- Logins are compared without regard to case: the authorisation check matches a login in
  -- lower or upper case, and two such rows would make it ambiguous.
  PERFORM 1 FROM ORVI_DROIT_LOGIN WHERE lower(DLOG_LOGIN) = lower(login);
  IF FOUND THEN
    PERFORM devada_raise(20002, 'Ce login existe déjà.');
  END IF;
  BEGIN
    INSERT INTO ORVI_DROIT_LOGIN (DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE)
    VALUES (login, devada_text_or_null(nom), devada_text_or_null(prenom), valide)
    RETURNING DLOG_KEY INTO dlogkey;
  EXCEPTION WHEN unique_violation THEN
    -- Another desk added the same login meanwhile.
    PERFORM devada_raise(20002, 'Ce login existe déjà.');
  END;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

CREATE FUNCTION p_lmd_upd_dlogin(dlogkey numeric, dlogvalide text) RETURNS void LANGUAGE plpgsql AS $fn$
DECLARE
  key bigint := devada_integer(dlogkey, 'dlogkey');
  valide text := devada_validity(dlogvalide);
BEGIN
  PERFORM devada_require_login(key);
  UPDATE ORVI_DROIT_LOGIN SET DLOG_VALIDE = valide WHERE DLOG_KEY = key;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

CREATE FUNCTION p_lmd_del_dlogin(dlogkey numeric) RETURNS void LANGUAGE plpgsql AS $fn$
DECLARE
  key bigint := devada_integer(dlogkey, 'dlogkey');
BEGIN
  IF key = 0 THEN
    PERFORM devada_raise(20014, 'Le login n° 0 appartient à l''application : il ne peut être supprimé.');
  END IF;
  -- Locked first: an assignment to this login running meanwhile waits, then finds it gone.
  PERFORM 1 FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = key FOR UPDATE;
  IF NOT FOUND THEN
    PERFORM devada_raise(20004, 'Le login n° ' || key || ' n''existe pas.');
  END IF;
  -- Its rights and preferences go with it; audit and connection rows are history and stay.
  DELETE FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = key;
  DELETE FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = key;
  DELETE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = key;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

-- --- Rights ---------------------------------------------------------------------------

-- For each login x habilitation, creates the missing rights record (every right refused until
-- set; existing records keep their values) and one audit row "AJOUTER" per record created.
-- Records are inserted in (login, habilitation) order, so two desks assigning overlapping
-- pairs at the same time wait for each other instead of deadlocking, and each pair is
-- created once.
CREATE FUNCTION p_lmd_trmnt_ddiplome(fhabchaine text, dlogchaine text, dmouqui numeric, dmouapp text,
                                     fannkey numeric) RETURNS void LANGUAGE plpgsql AS $fn$
DECLARE
  habs bigint[] := devada_chain(fhabchaine, true, 'habilitations');
  logins bigint[] := devada_chain(dlogchaine, true, 'logins');
  who bigint := devada_integer(dmouqui, 'dmouqui');
  app text := devada_text_or_null(coalesce(dmouapp, ''));
  year_key bigint := devada_integer(fannkey, 'fannkey');
  missing bigint;
  login bigint;
BEGIN
  PERFORM 1 FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY = year_key;
  IF year_key <= 0 OR NOT FOUND THEN
    PERFORM devada_raise(20008, 'L''année ' || year_key || ' n''existe pas.');
  END IF;
  SELECT c.h INTO missing FROM unnest(habs) WITH ORDINALITY AS c(h, n)
   WHERE NOT EXISTS (SELECT 1 FROM ORVI_FORMATION_HABILITATION WHERE FHAB_KEY = c.h AND FANN_KEY = year_key)
   ORDER BY c.n LIMIT 1;
  IF FOUND THEN
    PERFORM devada_raise(20007, 'L''habilitation n° ' || missing || ' n''existe pas pour l''année ' || year_key || '.');
  END IF;
  FOREACH login IN ARRAY logins LOOP
    PERFORM devada_require_login(login);
  END LOOP;

  WITH created AS (
    INSERT INTO ORVI_DROIT_DIPLOME (DLOG_KEY, FHAB_KEY, FANN_KEY, DDIP_STATISTIQUES, DDIP_MAQUETTES,
                                    DDIP_IPEDAGOGIQUES, DDIP_GROUPES, DDIP_EXAMENS, DDIP_EDT, DDIP_BILAN,
                                    DDIP_CHARGES, DDIP_COMPLEMENTS)
    SELECT l, h, year_key, 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I'
      FROM unnest(logins) AS l, unnest(habs) AS h
     ORDER BY l, h
    ON CONFLICT (DLOG_KEY, FHAB_KEY) DO NOTHING
    RETURNING DDIP_KEY)
  INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE,
                                   DMOU_ENREGISTREMENT, DMOU_QUAND)
  SELECT who, app, 'AJOUTER', 'ORVI_DROIT_DIPLOME', DDIP_KEY::text, LOCALTIMESTAMP(0)
    FROM created ORDER BY DDIP_KEY;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

-- Deletes the records of the chain, one audit row "SUPPRIMER" each.
CREATE FUNCTION p_lmd_del_ddiplome(ddipchaine text, dmouqui numeric, dmouapp text) RETURNS void LANGUAGE plpgsql AS $fn$
DECLARE
  keys bigint[] := devada_chain(ddipchaine, false, 'droits');
  who bigint := devada_integer(dmouqui, 'dmouqui');
  app text := devada_text_or_null(coalesce(dmouapp, ''));
  key bigint;
BEGIN
  FOREACH key IN ARRAY keys LOOP
    DELETE FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = key;
    IF NOT FOUND THEN
      PERFORM devada_raise(20009, 'Le droit n° ' || key || ' n''existe pas.');
    END IF;
    INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE,
                                     DMOU_ENREGISTREMENT, DMOU_QUAND)
    VALUES (who, app, 'SUPPRIMER', 'ORVI_DROIT_DIPLOME', key::text, LOCALTIMESTAMP(0));
  END LOOP;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

-- --- Preferences ------------------------------------------------------------------------

-- Sets one code's colour in the "<" lists of the login (adds the code if absent, creates the
-- record if missing). Lists found out of step are brought back in step first: missing colours
-- are the default tree colour, extra colours are dropped.
CREATE FUNCTION p_lmd_upd_dpreference(dlogkey numeric, fvoccode text, fvoccouleur text) RETURNS void LANGUAGE plpgsql AS $fn$
DECLARE
  login bigint := devada_integer(dlogkey, 'dlogkey');
  code text := devada_trimmed(fvoccode);
  colour text := devada_trimmed(fvoccouleur);
  parts text[];
  codes text[];
  colours text[];
  i integer;
BEGIN
  PERFORM devada_require_login(login);
  IF code = '' THEN
    PERFORM devada_raise(20010, 'Le code de la vocation est obligatoire.');
  END IF;
  PERFORM 1 FROM ORVI_FORMATION_VOCATION WHERE FVOC_CODE = code;
  IF NOT FOUND THEN
    PERFORM devada_raise(20010, 'Cette vocation n''existe pas.');
  END IF;
  parts := regexp_match(colour, '^([0-9]+(?:\.[0-9]+)?)\+([0-9]+(?:\.[0-9]+)?)\+([0-9]+(?:\.[0-9]+)?)$');
  IF parts IS NULL OR parts[1]::numeric > 1 OR parts[2]::numeric > 1 OR parts[3]::numeric > 1 THEN
    PERFORM devada_raise(20011, 'La couleur doit s''écrire rouge+vert+bleu, chaque composante entre 0 et 1.');
  END IF;

  -- The record is created if missing, then locked: two desks changing colours wait in turn.
  INSERT INTO ORVI_DROIT_PREFERENCE (DLOG_KEY) VALUES (login) ON CONFLICT (DLOG_KEY) DO NOTHING;
  SELECT coalesce(string_to_array(nullif(FVOC_CODES, ''), '<'), '{}'),
         coalesce(string_to_array(nullif(FVOC_COULEURS, ''), '<'), '{}')
    INTO codes, colours
    FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = login FOR UPDATE;
  WHILE cardinality(colours) < cardinality(codes) LOOP
    colours := colours || '0.08235294+0.36862746+0.78431374'::text;
  END LOOP;
  colours := colours[1:cardinality(codes)];
  i := array_position(codes, code);
  IF i IS NULL THEN
    codes := codes || code;
    colours := colours || colour;
  ELSE
    colours[i] := colour;
  END IF;
  UPDATE ORVI_DROIT_PREFERENCE
     SET FVOC_CODES = array_to_string(codes, '<'), FVOC_COULEURS = array_to_string(colours, '<')
   WHERE DLOG_KEY = login;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

-- --- Audit and client connections -------------------------------------------------------

CREATE FUNCTION p_lmd_ins_dmouchard(INOUT dmoukey integer, dlogkey numeric, dmouapplication text,
                                    dmouoperation text, dmoutable text, dmouenregistrement text,
                                    dmouquand timestamp) LANGUAGE plpgsql AS $fn$
DECLARE
  who bigint := devada_integer(dlogkey, 'dlogkey');
  tab text := devada_trimmed(dmoutable);
BEGIN
  IF dmouoperation IS NULL OR dmouoperation NOT IN ('AJOUTER', 'MODIFIER', 'SUPPRIMER') THEN
    PERFORM devada_raise(20013, 'L''opération tracée doit être AJOUTER, MODIFIER ou SUPPRIMER.');
  END IF;
  IF tab = '' THEN
    PERFORM devada_raise(20012, 'L''argument dmoutable est obligatoire.');
  END IF;
  INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE,
                                   DMOU_ENREGISTREMENT, DMOU_QUAND)
  VALUES (who, devada_text_or_null(coalesce(dmouapplication, '')), dmouoperation, tab,
          devada_text_or_null(coalesce(dmouenregistrement, '')),
          date_trunc('second', coalesce(dmouquand, LOCALTIMESTAMP)))
  RETURNING DMOU_KEY INTO dmoukey;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

CREATE FUNCTION p_lmd_ins_dlock(INOUT dlokkey integer, dlogkey numeric, dlokapplication text,
                                dlokhostname text, dlokclient text) LANGUAGE plpgsql AS $fn$
DECLARE
  who bigint := devada_integer(dlogkey, 'dlogkey');
  app text := coalesce(dlokapplication, '');
  host text := coalesce(dlokhostname, '');
BEGIN
  PERFORM devada_check_width(app, 30, 'nom de l''application');
  PERFORM devada_check_width(host, 100, 'nom du poste');
  INSERT INTO ORVI_DROIT_LOCK (DLOG_KEY, DLOK_APPLICATION, DLOK_HOSTNAME, DLOK_CLIENT, DLOK_DEBUT)
  VALUES (who, devada_text_or_null(app), devada_text_or_null(host),
          devada_text_or_null(left(coalesce(dlokclient, ''), 200)), LOCALTIMESTAMP(0))
  RETURNING DLOK_KEY INTO dlokkey;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

-- Closes the latest open connection of that login, application and host. With none open
-- (already closed by another session of the same user and host) there is nothing to do, and
-- leaving the program must stay possible.
CREATE FUNCTION p_lmd_upd_dlock(dlogkey numeric, dlokapplication text, dlokhostname text) RETURNS void LANGUAGE plpgsql AS $fn$
DECLARE
  who bigint := devada_integer(dlogkey, 'dlogkey');
  app text := devada_text_or_null(coalesce(dlokapplication, ''));
  host text := devada_text_or_null(coalesce(dlokhostname, ''));
BEGIN
  UPDATE ORVI_DROIT_LOCK SET DLOK_FIN = LOCALTIMESTAMP(0)
   WHERE DLOK_KEY = (SELECT max(DLOK_KEY) FROM ORVI_DROIT_LOCK
                      WHERE DLOG_KEY = who AND DLOK_APPLICATION IS NOT DISTINCT FROM app
                        AND DLOK_HOSTNAME IS NOT DISTINCT FROM host AND DLOK_FIN IS NULL);
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

-- --- Carrying rights forward to the following year -------------------------------------

-- The following year of a year (same rules as the carry): its key, or a refusal.
CREATE FUNCTION devada_following_year(source bigint) RETURNS bigint LANGUAGE plpgsql AS $fn$
DECLARE
  debut bigint;
  target bigint;
BEGIN
  SELECT FANN_DEBUT INTO debut FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY = source;
  IF source <= 0 OR NOT FOUND THEN
    PERFORM devada_raise(20008, 'L''année ' || source || ' n''existe pas.');
  END IF;
  SELECT min(FANN_KEY) INTO target FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY > 0 AND FANN_DEBUT = debut + 1;
  IF target IS NULL THEN
    PERFORM devada_raise(20015, 'L''année ' || source || ' n''a pas d''année suivante.');
  END IF;
  RETURN target;
END $fn$;

-- The logins of a carry: those of the chain (every login when the chain is empty), the invalid
-- ones only when asked.
CREATE FUNCTION devada_carry_logins(dlogchaine text, dloginvalides text) RETURNS bigint[] LANGUAGE plpgsql AS $fn$
DECLARE
  chosen bigint[];
  login bigint;
  result bigint[];
BEGIN
  IF coalesce(dlogchaine, '') <> '' THEN
    chosen := devada_chain(dlogchaine, true, 'logins');
    FOREACH login IN ARRAY chosen LOOP
      PERFORM devada_require_login(login);
    END LOOP;
  END IF;
  SELECT coalesce(array_agg(DLOG_KEY), '{}') INTO result FROM ORVI_DROIT_LOGIN
   WHERE (chosen IS NULL OR DLOG_KEY = ANY (chosen)) AND (DLOG_VALIDE = 'O' OR dloginvalides = 'O');
  RETURN result;
END $fn$;

-- The records of the target year that a carry proposes, one per (login, habilitation). Two
-- habilitations of the source year mapping to the same one of the target year give the most
-- generous value of each right ('A' before 'I', unset last).
CREATE FUNCTION devada_carry_proposals(source bigint, target bigint, logins bigint[])
RETURNS TABLE (DLOG_KEY integer, FHAB_KEY integer, DDIP_STATISTIQUES text, DDIP_MAQUETTES text,
               DDIP_IPEDAGOGIQUES text, DDIP_GROUPES text, DDIP_EXAMENS text, DDIP_EDT text, DDIP_BILAN text,
               DDIP_CHARGES text, DDIP_COMPLEMENTS text) LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  RETURN QUERY
  SELECT d.DLOG_KEY, n.FHAB_KEY, min(d.DDIP_STATISTIQUES), min(d.DDIP_MAQUETTES), min(d.DDIP_IPEDAGOGIQUES),
         min(d.DDIP_GROUPES), min(d.DDIP_EXAMENS), min(d.DDIP_EDT), min(d.DDIP_BILAN), min(d.DDIP_CHARGES),
         min(d.DDIP_COMPLEMENTS)
    FROM ORVI_DROIT_DIPLOME d
    JOIN ORVI_FORMATION_HABILITATION h ON h.FHAB_KEY = d.FHAB_KEY
    JOIN ORVI_FORMATION_HABILITATION n ON n.FSPN_KEY = h.FSPN_KEY AND n.FHAB_NIVEAU = h.FHAB_NIVEAU AND n.FANN_KEY = target
   WHERE d.FANN_KEY = source AND d.DLOG_KEY = ANY (logins)
   GROUP BY d.DLOG_KEY, n.FHAB_KEY;
END $fn$;

-- The preview's counts: records to create, identical, differing, records without a following
-- habilitation (and the "$" chain of those habilitations), invalid logins skipped.
CREATE FUNCTION p_lmd_apercu_reconduction(fannkey numeric, dlogchaine text, dloginvalides text,
    OUT nbacreer integer, OUT nbidentiques integer, OUT nbdifferents integer, OUT nbsanssuite integer,
    OUT nbinvalides integer, OUT fhabsanssuite text) LANGUAGE plpgsql AS $fn$
DECLARE
  source bigint := devada_integer(fannkey, 'fannkey');
  target bigint := devada_following_year(source);
  logins bigint[] := devada_carry_logins(dlogchaine, dloginvalides);
  chosen bigint[];
  total integer;
  existing integer;
BEGIN
  SELECT count(*), count(e.DDIP_KEY),
         count(*) FILTER (WHERE e.DDIP_KEY IS NOT NULL
           AND (e.DDIP_STATISTIQUES, e.DDIP_MAQUETTES, e.DDIP_IPEDAGOGIQUES, e.DDIP_GROUPES, e.DDIP_EXAMENS,
                e.DDIP_EDT, e.DDIP_BILAN, e.DDIP_CHARGES, e.DDIP_COMPLEMENTS)
               IS NOT DISTINCT FROM
               (p.DDIP_STATISTIQUES, p.DDIP_MAQUETTES, p.DDIP_IPEDAGOGIQUES, p.DDIP_GROUPES, p.DDIP_EXAMENS,
                p.DDIP_EDT, p.DDIP_BILAN, p.DDIP_CHARGES, p.DDIP_COMPLEMENTS))
    INTO total, existing, nbidentiques
    FROM devada_carry_proposals(source, target, logins) p
    LEFT JOIN ORVI_DROIT_DIPLOME e ON e.DLOG_KEY = p.DLOG_KEY AND e.FHAB_KEY = p.FHAB_KEY;
  nbacreer := total - existing;
  nbdifferents := existing - nbidentiques;
  SELECT coalesce(sum(c), 0), coalesce(string_agg(k::text || '$', '' ORDER BY k), '')
    INTO nbsanssuite, fhabsanssuite
    FROM (SELECT d.FHAB_KEY AS k, count(*) AS c FROM ORVI_DROIT_DIPLOME d
            JOIN ORVI_FORMATION_HABILITATION h ON h.FHAB_KEY = d.FHAB_KEY
           WHERE d.FANN_KEY = source AND d.DLOG_KEY = ANY (logins)
             AND NOT EXISTS (SELECT 1 FROM ORVI_FORMATION_HABILITATION n WHERE n.FSPN_KEY = h.FSPN_KEY
                              AND n.FHAB_NIVEAU = h.FHAB_NIVEAU AND n.FANN_KEY = target)
           GROUP BY d.FHAB_KEY) s;
  IF coalesce(dlogchaine, '') <> '' THEN
    chosen := devada_chain(dlogchaine, true, 'logins');
  END IF;
  SELECT count(*) INTO nbinvalides FROM ORVI_DROIT_LOGIN l
   WHERE l.DLOG_VALIDE = 'N' AND coalesce(dloginvalides, 'N') <> 'O' AND (chosen IS NULL OR l.DLOG_KEY = ANY (chosen))
     AND EXISTS (SELECT 1 FROM ORVI_DROIT_DIPLOME d WHERE d.DLOG_KEY = l.DLOG_KEY AND d.FANN_KEY = source);
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;

-- Gives every login in scope, on the habilitations of the following year, the rights it held
-- on the same specialisation and level; existing records are replaced only when asked
-- (dremplacer 'O'). One audit row per record created ("AJOUTER") or replaced ("MODIFIER").
-- Answers the preview's counts as they were before the carry.
CREATE FUNCTION p_lmd_reconduire_ddiplome(fannkey numeric, dlogchaine text, dloginvalides text, dremplacer text,
    dmouqui numeric, dmouapp text,
    OUT nbacreer integer, OUT nbidentiques integer, OUT nbdifferents integer, OUT nbsanssuite integer,
    OUT nbinvalides integer, OUT fhabsanssuite text) LANGUAGE plpgsql AS $fn$
DECLARE
  who bigint := devada_integer(dmouqui, 'dmouqui');
  app text := devada_text_or_null(coalesce(dmouapp, ''));
  source bigint;
  target bigint;
  logins bigint[];
BEGIN
  SELECT * INTO nbacreer, nbidentiques, nbdifferents, nbsanssuite, nbinvalides, fhabsanssuite
    FROM p_lmd_apercu_reconduction(fannkey, dlogchaine, dloginvalides);
  source := devada_integer(fannkey, 'fannkey');
  target := devada_following_year(source);
  logins := devada_carry_logins(dlogchaine, dloginvalides);
  CREATE TEMPORARY TABLE IF NOT EXISTS devada_carry ON COMMIT DROP AS
    SELECT * FROM devada_carry_proposals(source, target, logins) WITH NO DATA;
  TRUNCATE devada_carry;
  INSERT INTO devada_carry SELECT * FROM devada_carry_proposals(source, target, logins);
  IF dremplacer = 'O' THEN
    WITH changed AS (
      UPDATE ORVI_DROIT_DIPLOME e
         SET DDIP_STATISTIQUES = p.DDIP_STATISTIQUES, DDIP_MAQUETTES = p.DDIP_MAQUETTES,
             DDIP_IPEDAGOGIQUES = p.DDIP_IPEDAGOGIQUES, DDIP_GROUPES = p.DDIP_GROUPES, DDIP_EXAMENS = p.DDIP_EXAMENS,
             DDIP_EDT = p.DDIP_EDT, DDIP_BILAN = p.DDIP_BILAN, DDIP_CHARGES = p.DDIP_CHARGES,
             DDIP_COMPLEMENTS = p.DDIP_COMPLEMENTS
        FROM devada_carry p
       WHERE e.DLOG_KEY = p.DLOG_KEY AND e.FHAB_KEY = p.FHAB_KEY
         AND (e.DDIP_STATISTIQUES, e.DDIP_MAQUETTES, e.DDIP_IPEDAGOGIQUES, e.DDIP_GROUPES, e.DDIP_EXAMENS,
              e.DDIP_EDT, e.DDIP_BILAN, e.DDIP_CHARGES, e.DDIP_COMPLEMENTS)
             IS DISTINCT FROM
             (p.DDIP_STATISTIQUES, p.DDIP_MAQUETTES, p.DDIP_IPEDAGOGIQUES, p.DDIP_GROUPES, p.DDIP_EXAMENS,
              p.DDIP_EDT, p.DDIP_BILAN, p.DDIP_CHARGES, p.DDIP_COMPLEMENTS)
      RETURNING e.DDIP_KEY)
    INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE,
                                     DMOU_ENREGISTREMENT, DMOU_QUAND)
    SELECT who, app, 'MODIFIER', 'ORVI_DROIT_DIPLOME', DDIP_KEY::text, LOCALTIMESTAMP(0) FROM changed ORDER BY DDIP_KEY;
  END IF;
  WITH created AS (
    INSERT INTO ORVI_DROIT_DIPLOME (DLOG_KEY, FHAB_KEY, FANN_KEY, DDIP_STATISTIQUES, DDIP_MAQUETTES,
                                    DDIP_IPEDAGOGIQUES, DDIP_GROUPES, DDIP_EXAMENS, DDIP_EDT, DDIP_BILAN,
                                    DDIP_CHARGES, DDIP_COMPLEMENTS)
    SELECT p.DLOG_KEY, p.FHAB_KEY, target, p.DDIP_STATISTIQUES, p.DDIP_MAQUETTES, p.DDIP_IPEDAGOGIQUES,
           p.DDIP_GROUPES, p.DDIP_EXAMENS, p.DDIP_EDT, p.DDIP_BILAN, p.DDIP_CHARGES, p.DDIP_COMPLEMENTS
      FROM devada_carry p ORDER BY p.DLOG_KEY, p.FHAB_KEY
    ON CONFLICT (DLOG_KEY, FHAB_KEY) DO NOTHING
    RETURNING DDIP_KEY)
  INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE,
                                   DMOU_ENREGISTREMENT, DMOU_QUAND)
  SELECT who, app, 'AJOUTER', 'ORVI_DROIT_DIPLOME', DDIP_KEY::text, LOCALTIMESTAMP(0) FROM created ORDER BY DDIP_KEY;
  TRUNCATE devada_carry;
EXCEPTION WHEN OTHERS THEN
  PERFORM devada_failure(SQLSTATE, SQLERRM);
END $fn$;
