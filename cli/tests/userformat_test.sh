#!/usr/bin/env bash
# End-to-end test of `korvane-cli userformat`: the WAV example, a new format from options,
# its printout and the editor's validation.
set -u
cli=${KORVANE_CLI:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export KORVANE_HOME=$home

check "example" "wrote $home/Formats/WAV.kvf" "$("$cli" userformat example-wav)"
check "example size" 240 "$(stat -c %s "$home/Formats/WAV.kvf")"
out=$("$cli" userformat show "$home/Formats/WAV.kvf")
check "show" "SignatureHex = 52494646
LowByteFirst = 1
Verify1Hex = 57415645666D7420
MaxLength = 10485760" "$(grep -E '^(SignatureHex|MaxLength|LowByteFirst|Verify1Hex) ' <<<"$out")"

# A new format with the editor's rules: the name is cut to six, a fifth digit resets a box.
mkdir -p "$home/mine"
out=$("$cli" userformat new --dir "$home/mine" --FormatED LONGNAME --Signature 4142 \
      --ExType 'Test Type' --Extension .tst --Min 12345 --LengthDetectionRG 'By Ending' \
      --EndSigED 5A5A 2>"$home/err")
check "new" "wrote $home/mine/LONGNA.kvf" "$out"
grep -q "note: --Min ('Min File Length (Byte)') keeps '00000000'" "$home/err" || { echo "FAIL min note"; cat "$home/err"; fail=1; }
out=$("$cli" userformat show "$home/mine/LONGNA.kvf")
check "new fields" "FormatName = LONGNA
LengthByOffset = 0
EndSignatureHex = 5A5A
MinLength = 0" "$(grep -E '^(FormatName|LengthByOffset|EndSignatureHex|MinLength) ' <<<"$out")"

# Validation: the language file's message, nothing written.
err=$("$cli" userformat new --dir "$home/mine" --FormatED X --Signature 41 --ExType T 2>&1)
check "missing status" 2 $?
case "$err" in *"Error: Please fill in the fields"*"Extension:"*) ;; *) echo "FAIL missing: $err"; fail=1 ;; esac
err=$("$cli" userformat new --FormatED 'a/b' --Signature 41 --ExType T --Extension .x 2>&1)
check "slash status" 1 $?
case "$err" in *'holds "/"'*) ;; *) echo "FAIL slash: $err"; fail=1 ;; esac
[ ! -e "$home/mine/X.kvf" ] || { echo "FAIL X.kvf written"; fail=1; }

exit $fail
