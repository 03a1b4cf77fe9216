#!/usr/bin/env bash
# scripts/setup on a machine where everything is installed already (the
# test command runs it first): it must only check, and start no package
# manager, so that an offline machine or an operator without root can run
# the programs. Stand-ins that fail and record their call come first on
# PATH for every tool setup could use to install.
set -euo pipefail
setup="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

for tool in apt-get apt apt-cache dpkg sudo fuser locale-gen; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "%s/calls.log"\nexit 1\n' "$tool" "$work" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done

status=0
PATH="$work/bin:$PATH" bash "$setup" > "$work/out.log" 2>&1 || status=$?
fail=0
if [ -s "$work/calls.log" ]; then
  echo "setup started a package tool on a machine that has every package:"
  cat "$work/calls.log"
  fail=1
fi
if [ "$status" -ne 0 ]; then
  echo "setup ended with $status:"; cat "$work/out.log"; fail=1
fi
exit "$fail"
