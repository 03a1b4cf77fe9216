#!/usr/bin/env bash
# scripts/setup on a machine where another package manager holds the
# package locks: stand-ins for the package tools record what setup asks of
# them. Setup must tell the operator that it waits, and give apt-get a lock
# timeout for the list update and the installation alike, rather than
# failing at once.
set -euo pipefail
setup="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" > "$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub dpkg-query 'exit 1'                              # nothing installed
stub id 'if [ "${1:-}" = -u ]; then echo 0; else /usr/bin/id "$@"; fi'
stub fuser 'exit 0'                                   # a process holds the lock
stub apt-get 'printf "%s\n" "$*" >> "'"$work"'/apt-get.log"'
stub locale 'echo de_DE.utf8'

status=0
PATH="$work/bin:$PATH" bash "$setup" > "$work/out.log" 2>&1 || status=$?
fail=0
if [ "$status" -ne 0 ]; then
  echo "setup ended with $status:"; cat "$work/out.log"; fail=1
fi
if ! grep -qi "wait" "$work/out.log"; then
  echo "setup did not say that it waits for the lock:"; cat "$work/out.log"; fail=1
fi
calls=$(grep -c . "$work/apt-get.log" || true)
if [ "$calls" -ne 2 ]; then
  echo "expected apt-get update and install, got:"; cat "$work/apt-get.log"; fail=1
fi
while read -r line; do
  timeout=$(sed -n 's/.*DPkg::Lock::Timeout=\([0-9]*\).*/\1/p' <<< "$line")
  if [ -z "$timeout" ] || [ "$timeout" -lt 60 ]; then
    echo "apt-get called without a lock timeout of a minute or more: $line"; fail=1
  fi
done < "$work/apt-get.log"
exit "$fail"
