#!/usr/bin/env bash
# The installed program itself: installs the build into a temporary prefix, then, from another
# working folder and as a user with a home of their own,
#  - checks the desktop entry and the AppStream metadata;
#  - checks the command lines of devada and devada-db (answers, French refusals, statuses);
#  - creates a demo database with the installed devada-db, summarises it, starts the installed
#    devada offscreen on it, waits for its main window, quits through the quit confirmation
#    answered OUI, and checks the exit status and the client connection row closed on the way out;
#  - starts devada without DEVADA_DATABASE: it creates its own database in the user's data
#    folder, never under the prefix.
# Usage: installed_program.sh BUILD_DIR
set -uo pipefail
BUILD=$(cd "$1" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/devada-smoke.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
failures=0
fail() { echo "ÉCHEC : $*"; failures=$((failures + 1)); }

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; exit 1; }
mkdir -p "$WORK/elsewhere" "$WORK/home" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cd "$WORK/elsewhere"
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime
unset XDG_DATA_HOME XDG_CONFIG_HOME DEVADA_DATABASE DEVADA_STARTUP_TIMING DEVADA_QUIT_ONCE_SHOWN

# The desktop entry and the AppStream metadata, as installed.
desktop-file-validate "$PREFIX/share/applications/devada.desktop" || fail "entrée de bureau invalide"
appstreamcli validate --no-net "$PREFIX"/share/metainfo/*.metainfo.xml >"$WORK/appstream.log" 2>&1 \
  || fail "métadonnées AppStream invalides : $(cat "$WORK/appstream.log")"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/devada.svg" ] || fail "icône absente"

# program | arguments | expected status | text expected on stdout or stderr
# --help and --version run without any display; the other devada cases run offscreen.
cases=(
  "devada|--version|0|DEVADA [0-9]"
  "devada|--help|0|Utilisation : devada \[options\]"
  "devada|--bogus|2|devada : Option inconnue \"bogus\""
  "devada|base.sqlite|2|argument inattendu : « base.sqlite »"
  "devada-db|--version|0|devada-db [0-9]"
  "devada-db|--help|0|Utilisation : devada-db \[options\] create\|stats FICHIER\|URL"
  "devada-db||2|commande manquante"
  "devada-db|drop x.sqlite|2|commande inconnue « drop »"
  "devada-db|create|2|FICHIER ou URL de la base manquant"
  "devada-db|create --scale 0 x.sqlite|2|--scale attend un entier"
  "devada-db|create --scale|2|Valeur manquante après \"--scale\""
  "devada-db|stats --force x.sqlite|2|ne s'appliquent qu'à create"
  "devada-db|create a.sqlite b.sqlite|2|argument en trop : « b.sqlite »"
  "devada-db|stats absent.sqlite|1|absent.sqlite n'existe pas"
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog args status text <<<"$c"
  platform=offscreen
  case "$args" in --help|--version) platform= ;; esac
  # shellcheck disable=SC2086
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=$platform "$PREFIX/bin/$prog" $args 2>&1)
  got=$?
  [ "$got" -eq "$status" ] || fail "$prog $args : statut $got au lieu de $status ($out)"
  grep -Eq -- "$text" <<<"$out" || fail "$prog $args : « $text » absent de : $out"
done

# Starts the installed program offscreen, quits it through the confirmation; its stderr in $1.
run_devada() {
  local log=$1
  shift
  env "$@" QT_QPA_PLATFORM=offscreen DEVADA_QUIT_ONCE_SHOWN=OUI timeout 30 "$PREFIX/bin/devada" >"$log" 2>&1
}

# A fresh demo database beside the working folder, named by a relative path.
"$PREFIX/bin/devada-db" create --scale 1 demo.sqlite >/dev/null 2>"$WORK/create.log" || fail "devada-db create : $(cat "$WORK/create.log")"
stats=$("$PREFIX/bin/devada-db" stats demo.sqlite 2>&1) || fail "devada-db stats : $stats"
grep -q "ORVI_DROIT_LOGIN" <<<"$stats" || fail "devada-db stats ne résume pas la base : $stats"
# A client connection of this workstation still open: the quit must close it.
sqlite3 demo.sqlite "INSERT INTO ORVI_DROIT_LOCK (DLOG_KEY, DLOK_APPLICATION, DLOK_HOSTNAME, DLOK_CLIENT, DLOK_DEBUT)
  VALUES (0, 'DEVADA', '$(hostname)', 'essai', '2024-01-01T08:00:00Z')"
open_row=$(sqlite3 demo.sqlite "SELECT max(DLOK_KEY) FROM ORVI_DROIT_LOCK")
run_devada "$WORK/demo.log" DEVADA_DATABASE=demo.sqlite
status=$?
[ "$status" -eq 0 ] || fail "devada sur demo.sqlite : statut $status"
grep -q "fenêtre principale : DEVADA - (demo.sqlite)" "$WORK/demo.log" || fail "fenêtre principale jamais montrée"
grep -q "alerte : ATTENTION | Etes-vous sur de vouloir quitter l'application ? -> OUI" "$WORK/demo.log" \
  || fail "pas de confirmation de sortie"
closed=$(sqlite3 demo.sqlite "SELECT DLOK_FIN IS NOT NULL FROM ORVI_DROIT_LOCK WHERE DLOK_KEY = $open_row")
[ "$closed" = 1 ] || fail "la connexion cliente $open_row n'est pas close"
[ "$status" -eq 0 ] && [ "$closed" = 1 ] || cat "$WORK/demo.log"

# No DEVADA_DATABASE: the user's own database, created on this first start.
run_devada "$WORK/default.log"
status=$?
[ "$status" -eq 0 ] || { fail "devada sur sa base par défaut : statut $status"; cat "$WORK/default.log"; }
[ -f "$HOME/.local/share/devada/devada-demo.sqlite" ] || fail "base par défaut absente de ~/.local/share/devada"
grep -q "fenêtre principale : DEVADA - (devada-demo.sqlite)" "$WORK/default.log" || fail "fenêtre principale jamais montrée (base par défaut)"
[ -z "$(find "$PREFIX" -name '*.sqlite*')" ] || fail "une base est écrite sous le préfixe : $(find "$PREFIX" -name '*.sqlite*')"

[ "$failures" -eq 0 ] && echo "Programme installé : tout va bien." && exit 0
exit 1
