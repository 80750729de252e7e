#!/usr/bin/env bash
# The folders of source/ form a stack: a folder includes only itself and the folders below it, in
# the order written here once, lowest first. A folder not in the order fails too, so that a new
# one is given its place.
set -euo pipefail
cd "$(dirname "$0")/.."
order=(platform shader texture buffer scene engine map text main)

declare -A rank
for i in "${!order[@]}"; do
    rank[${order[$i]}]=$i
done
status=0
for directory in source/*/; do
    folder=$(basename "$directory")
    if [ -z "${rank[$folder]+set}" ]; then
        echo "source/$folder has no place in the order of scripts/check-layers.sh"
        status=1
        continue
    fi
    while IFS=: read -r file line used; do
        if [ -z "${rank[$used]+set}" ] || [ "${rank[$used]}" -gt "${rank[$folder]}" ]; then
            echo "$file:$line: $folder includes $used, which is not below it"
            status=1
        fi
    done < <(grep -rnoE '#include <kelo/[a-z_]+/' "$directory" |
        sed -E 's|^([^:]+):([0-9]+):#include <kelo/([a-z_]+)/$|\1:\2:\3|')
done
exit $status
