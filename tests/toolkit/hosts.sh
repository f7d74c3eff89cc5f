# Two ssh hosts on this machine, for the recipes that spread a tree over
# machines with GNU parallel: two network namespaces, each with an sshd of
# its own on its own address, and a third, the client, from which the
# recipes run and which reaches them through a veth pair each. Nothing is
# set up in the machine's own network namespace, and the machine's sshd,
# ~/.ssh and home are never used: keys, host keys, ssh's configuration and
# known hosts are made for the run under "$hosts_dir", and "host1" and
# "host2" are names of that configuration only.
#
# The hosts share this machine's file system (namespaces of the network
# alone do not split it): that is the shared-storage case. Each host's
# sshd runs in a mount namespace of its own in which the user's home
# directory is a directory of that host's ("$hosts_dir/HOST/home", the
# login directory where parallel puts what it transfers) and
# /usr/local/bin is "$hosts_dir/HOST/bin", so a host has its own programs
# and its own working directory, and only the rest is shared. The sessions
# run without the capabilities that override file modes, so an unreadable
# file is unreadable there too.
#
# The caller sources this after lib.sh, with $scratch set, and calls:
#   hosts_missing           sets hosts_reason to what this machine lacks to
#                           run them (empty: nothing)
#   hosts_start             makes the namespaces, keys and daemons
#   sshd_stop HOST / sshd_start HOST   stops or starts a host's listener
#                           (sessions already open go on, as with
#                           "systemctl stop ssh")
#   on_client COMMAND...    runs COMMAND in the client namespace, with
#                           PARALLEL_SSH set to the run's ssh, HOME a
#                           directory of the run's and "$hosts_dir/local/bin"
#                           first on the PATH, without the capabilities that
#                           override file modes, for two minutes at most
# Everything made is removed on exit, whatever ends the script.

hosts_dir="$scratch/hosts"
hosts=(host1 host2)
hosts_id="quillix-test-$$"
client_ns="$hosts_id-client"
ssh_config="$hosts_dir/ssh/config"
declare -A host_ns host_address
hosts_made_run_netns=0
drop_capabilities=(setpriv --bounding-set=-dac_override,-dac_read_search)

hosts_missing() {
  local command missing=()
  hosts_reason=''
  ((EUID == 0)) || { hosts_reason="not run as root: network namespaces cannot be made"; return; }
  for command in parallel sshd ssh ssh-keygen rsync ip setpriv unshare timeout; do
    command -v "$command" >/dev/null || PATH="$PATH:/usr/sbin" command -v "$command" >/dev/null ||
      missing+=("$command")
  done
  if ((${#missing[@]})); then
    hosts_reason="missing ${missing[*]} (apt-get install openssh-server openssh-client parallel rsync)"
    return
  fi
  printf 'x' >"$scratch/probe" && chmod 000 "$scratch/probe"
  if "${drop_capabilities[@]}" cat "$scratch/probe" >/dev/null 2>&1; then
    hosts_reason="setpriv cannot drop the capabilities that override file modes"
    return
  fi
  [[ -d /run/netns ]] || hosts_made_run_netns=1
  if ! ip netns add "$client_ns" 2>"$scratch/netns.err"; then
    hosts_reason="no network namespace can be made here: $(head -1 "$scratch/netns.err")"
    return
  fi
  # The user's home is where each host gets its own directory, so the
  # shared tree must lie elsewhere.
  local home
  home=$(getent passwd "$(id -un)" | cut -d: -f6)
  case $scratch/ in
    "$home"/*) hosts_reason="the scratch directory $scratch lies in the home directory $home" ;;
  esac
}

hosts_cleanup() {
  local ns pid h
  for h in "${!host_ns[@]}"; do
    [[ -e $hosts_dir/$h/sshd.pid ]] && sshd_stop "$h"
  done
  for ns in "${host_ns[@]}" "$client_ns"; do
    [[ -e /run/netns/$ns ]] || continue
    # Every process in these namespaces is one this script started.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null; done
    sleep 0.2
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
  # ip netns made /run/netns a mount of its own; where it was not there
  # before, and no other namespace has come since, it goes again.
  if ((hosts_made_run_netns)) && [[ -d /run/netns && -z $(ls -A /run/netns) ]]; then
    umount /run/netns 2>/dev/null
    rmdir /run/netns 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap hosts_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

hosts_start() {
  local user home n=0 h dir
  user=$(id -un)
  home=$(getent passwd "$user" | cut -d: -f6)
  mkdir -p "$hosts_dir/ssh" "$hosts_dir/local/bin" "$hosts_dir/local/home" || return 1
  ssh-keygen -q -t ed25519 -N '' -C quillix-test -f "$hosts_dir/ssh/id" || return 1
  [[ -e /run/netns/$client_ns ]] || ip netns add "$client_ns" || return 1
  ip -n "$client_ns" link set lo up || return 1
  for h in "${hosts[@]}"; do
    n=$((n + 1))
    host_ns[$h]="$hosts_id-$h"
    host_address[$h]="10.211.$n.2"
    dir="$hosts_dir/$h"
    mkdir -p "$dir/home" "$dir/bin" || return 1
    ip netns add "${host_ns[$h]}" &&
      ip -n "$client_ns" link add "to-$h" type veth peer name eth0 netns "${host_ns[$h]}" &&
      ip -n "$client_ns" addr add "10.211.$n.1/24" dev "to-$h" &&
      ip -n "$client_ns" link set "to-$h" up &&
      ip -n "${host_ns[$h]}" addr add "${host_address[$h]}/24" dev eth0 &&
      ip -n "${host_ns[$h]}" link set eth0 up &&
      ip -n "${host_ns[$h]}" link set lo up || return 1
    ssh-keygen -q -t ed25519 -N '' -C "$h" -f "$dir/host_key" || return 1
    printf '%s,%s %s\n' "$h" "${host_address[$h]}" "$(cut -d' ' -f1,2 "$dir/host_key.pub")" \
      >>"$hosts_dir/ssh/known_hosts"
    # Only this run's key, only this user, no password; the key file lies
    # under /tmp, which StrictModes would refuse. MaxStartups and
    # MaxSessions leave room for parallel's many connections.
    cat >"$dir/sshd_config" <<EOF
ListenAddress ${host_address[$h]}:22
HostKey $dir/host_key
AuthorizedKeysFile $hosts_dir/ssh/id.pub
AllowUsers $user
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
PrintLastLog no
MaxStartups 64
MaxSessions 64
EOF
    printf '%s\n' "$home" >"$dir/home.path"
    sshd_start "$h" || return 1
  done
  cat >"$ssh_config" <<EOF
Host host1
  HostName ${host_address[host1]}
Host host2
  HostName ${host_address[host2]}
Host *
  User $user
  IdentityFile $hosts_dir/ssh/id
  IdentitiesOnly yes
  UserKnownHostsFile $hosts_dir/ssh/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
  LogLevel ERROR
EOF
  for h in "${hosts[@]}"; do
    on_client ssh -F "$ssh_config" "$h" true || { echo "cannot reach $h by ssh" >&2; return 1; }
  done
}

# sshd_start HOST: starts HOST's listener in its namespaces and waits until
# it listens; its process id goes to $hosts_dir/HOST/sshd.pid.
sshd_start() {
  local h=$1 dir="$hosts_dir/$1" i
  : >"$dir/sshd.log"
  # /run is a tmpfs of its own there: sshd needs /run/sshd, which the
  # machine need not have.
  ip netns exec "${host_ns[$h]}" unshare --mount --propagation private sh -c '
    mount -t tmpfs -o mode=755 quillix-test /run && mkdir -m 755 /run/sshd &&
    mount --bind "$1/home" "$(cat "$1/home.path")" && mount --bind "$1/bin" /usr/local/bin &&
    exec "$0" --bounding-set=-dac_override,-dac_read_search /usr/sbin/sshd -D -e -f "$1/sshd_config"' \
    "$(command -v setpriv)" "$dir" 2>>"$dir/sshd.log" &
  echo $! >"$dir/sshd.pid"
  for ((i = 0; i < 100; i++)); do
    grep -q 'Server listening' "$dir/sshd.log" && return 0
    kill -0 "$(cat "$dir/sshd.pid")" 2>/dev/null || break
    sleep 0.05
  done
  echo "sshd of $h did not start: $(cat "$dir/sshd.log")" >&2
  return 1
}

sshd_stop() {
  local pid
  pid=$(cat "$hosts_dir/$1/sshd.pid")
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

on_client() {
  timeout 120 ip netns exec "$client_ns" "${drop_capabilities[@]}" env HOME="$hosts_dir/local/home" \
    PATH="$hosts_dir/local/bin:$PATH" PARALLEL_SSH="ssh -F $ssh_config" "$@"
}
