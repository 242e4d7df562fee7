# Sourced by the bench scripts that play against a local service (they set $service first):
# makes the scratch folder $work, removed at exit with the service stopped, and offers
# serve_on_loopback DB [SERVE_OPTION...], which starts the service on a free loopback port
# and sets svc_pid and port.
work=$(mktemp -d)
svc_pid=
cleanup() {
    [[ -n $svc_pid ]] && kill "$svc_pid" 2>/dev/null && wait "$svc_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

serve_on_loopback() {
    "$service" serve --port 0 --db "$1" "${@:2}" >"$work/service.out" 2>"$work/service.err" &
    svc_pid=$!
    # The service names its port on its first line once it listens.
    for _ in $(seq 200); do
        grep -q ':[0-9]' "$work/service.out" 2>/dev/null && break
        sleep 0.05
    done
    port=$(head -n1 "$work/service.out" | sed -E 's/.*:([0-9]+).*/\1/')
    [[ $port =~ ^[0-9]+$ ]] || { echo "the service did not start" >&2; exit 1; }
}
