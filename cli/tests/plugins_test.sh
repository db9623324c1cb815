#!/usr/bin/env bash
# End-to-end test of `korvane-cli plugins` on the project's own plug-in libraries.
set -u
cli=${KORVANE_CLI:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export KORVANE_HOME=$home/
mkdir -p "$home/Plugins/Tools" "$home/Extensions"
cp "${CARVOSK:?}" "$home/Plugins/carvosk.so"
cp "${FENNICK:?}" "$home/Plugins/Tools/fennick.so"
cp "${PEID_PLUGIN:?}" "$home/Plugins/peid.so"
cp "${FORMAT_EXTENSION:?}" "$home/Extensions/test.so"
echo 'not a library' > "$home/Plugins/broken.so"

out=$("$cli" plugins --verbose)
check "status" 0 $?
check "plug-ins" "  carvosk.so | Korvane | File Splitter && Joiner | Orvin | 0.1 | Split a file to several small files or Join them back to one file.
  fennick.so | Korvane | SWF Extractor | Orvin | 0.1 | Extract SWF Files from any Flash Player Executable.
  peid.so | PEiD | PEiD Test |  |  | " "$(grep '^  [a-z]*\.so |' <<<"$out" | sort)"
check "extensions" "Format extensions in $home/Extensions/:
  Test Format | .tst | Test Data | 54455354 | Tester | 0.9 | A format for the host tests" \
  "$(sed -n '/^Format extensions/,/^Skipped/p' <<<"$out" | grep -v '^Skipped')"
case "$(grep -A1 '^Skipped:' <<<"$out")" in
  *"$home/Plugins/broken.so: "*) ;;
  *) printf 'FAIL verbose names the broken library\n%s\n' "$out"; fail=1 ;;
esac

# The options decide the kinds: without supported plug-ins the PEiD one is skipped.
"$cli" settings set load_supported_plugins 0 >/dev/null
out=$("$cli" plugins)
check "own only" "  carvosk.so | Korvane
  fennick.so | Korvane" "$(grep '^  [a-z]*\.so |' <<<"$out" | cut -d'|' -f1,2 | sed 's/ *$//' | sort)"
case "$out" in *Skipped*) printf 'FAIL skipped libraries shown without --verbose\n'; fail=1 ;; esac

"$cli" plugins --bogus >/dev/null 2>&1
check "usage status" 2 $?
exit $fail
