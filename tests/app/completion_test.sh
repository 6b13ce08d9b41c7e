#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# nevo-tlm's bash completion as bash runs it: after bash-completion's own
# script, with the words of a command line as bash splits them (at "=" too).
# Usage: completion_test.sh bash_completion nevo-tlm.bash-completion
set -uo pipefail
source "$1"
source "$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && mkdir logs && touch pass.txt pass.csv logs/north.txt

failed=0
# Each case: the command line up to the cursor, the words bash makes of it,
# the cursor on the last, and the completions expected, sorted and joined by
# spaces.
cases=(
  "nevo-tlm --csv=|nevo-tlm --csv =|logs pass.csv pass.txt"
  "nevo-tlm --report=|nevo-tlm --report =|logs pass.csv pass.txt"
  "nevo-tlm --csv=pa|nevo-tlm --csv = pa|pass.csv pass.txt"
  "nevo-tlm --report=lo|nevo-tlm --report = lo|logs"
  "nevo-tlm --report=logs/|nevo-tlm --report = logs/|logs/north.txt"
  "nevo-tlm --log=pass.t|nevo-tlm --log = pass.t|pass.txt"
  "nevo-tlm --csv pa|nevo-tlm --csv pa|pass.csv pass.txt"
  "nevo-tlm --correction=4|nevo-tlm --correction = 4|"
  "nevo-tlm --no-report=p|nevo-tlm --no-report = p|"
  "nevo-tlm --c|nevo-tlm --c|--config= --correction= --csv="
  "nevo-tlm --config=sta|nevo-tlm --config = sta|"
  "nevo-tlm --li|nevo-tlm --li|--limits="
  "nevo-tlm --no-report pass.t|nevo-tlm --no-report pass.t|pass.txt"
)
for case in "${cases[@]}"; do
  IFS='|' read -r line words expected <<< "$case"
  read -r -a COMP_WORDS <<< "$words"
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _nevo_tlm nevo-tlm "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$expected" ]; then
    echo "'$line': got '$got', expected '$expected'"
    failed=1
  fi
done
exit $failed
