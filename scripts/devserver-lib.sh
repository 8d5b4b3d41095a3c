# Sourced by scripts/run-demo and scripts/dev: the dev server started on free ports, and the
# settings file pointing the shell at it. Messages start with "$me: " (set by the caller).

# start_devserver ROOT SERVER-BIN DOWNLOADS SETTINGS LOGDIR WORK
# Starts the server serving DOWNLOADS in the background ($server: its process id) and waits for
# its ready line; sets $http (the HTTP port) and $ready (the line). Fails with the server's output.
start_devserver() {
  local root=$1 bin=$2 downloads=$3 settings=$4 logdir=$5 work=$6
  "$bin" --config "$root/content/devserver/config.json" --downloads "$downloads" --settings "$settings" \
    --log "$logdir/devserver.log" --record "$logdir/devserver-records.jsonl" --quiet >"$work/ready" 2>&1 &
  server=$!
  # The server prints one line once both ports listen.
  ready=""
  for _ in $(seq 100); do
    ready=$(grep -m1 '^lifeshell-devserver ready ' "$work/ready" || true)
    [[ -n "$ready" ]] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$ready" ]]; then
    echo "$me: the dev server did not start:" >&2
    cat "$work/ready" >&2
    return 1
  fi
  http=$(sed -n 's/.* http=\([0-9]*\).*/\1/p' <<<"$ready")
}

# write_settings SETTINGS PUBLIC-KEY-FILE OUT
# The settings with the server's address ($http) in every place of the placeholder port, and the
# public key of the key that signed the served set: the shell installs only a set that key signed.
write_settings() {
  local key
  key=$(tr -d '\n' <"$2")
  sed -e "s#http://127.0.0.1:0#http://127.0.0.1:$http#g" \
      -e "s#\"secrets\": *{#&  \"packagePublicKey\": \"$key\",#" \
    "$1" >"$3"
}
