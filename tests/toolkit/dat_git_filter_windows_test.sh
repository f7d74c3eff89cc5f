# quillix-dat git-filter on Windows (run under wine) against the Linux
# build: one talk of git's filter protocol given to both, the answers the
# same bytes (standard input and output are binary there too: no CR added
# or taken, no ^Z ends them), the same messages and statuses. The talk
# holds files larger than a packet and than the 1 MiB held in memory (the
# rest goes to a temporary file), and one that cannot be undone. Needs
# wine ready to start programs (WINEPREFIX, and best a server kept by
# wineserver -p).
# Usage: bash dat_git_filter_windows_test.sh LINUX_QUILLIX_DAT WINDOWS_QUILLIX_DAT_EXE
LINUX_DAT=$(realpath "$1")
WINDOWS_DAT=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
wine_run=$(realpath "$(dirname "$0")/../../cmake/wine-run.sh")
examples=$(realpath "$(dirname "$0")/../../examples")

cd "$scratch" || exit 1
cp "$examples/cp437-to-utf8.dat" table.dat
# The talk, as git would send it for a checkout and an add.
perl -e '
  sub packet { sprintf("%04x", length($_[0]) + 4) . $_[0] }
  sub line { packet("$_[0]\n") }
  sub content { my ($bytes) = @_; my $out = "";
    for (my $at = 0; $at < length($bytes); $at += 65516) { $out .= packet(substr($bytes, $at, 65516)) }
    $out . "0000" }
  sub file { line("command=$_[0]") . line("pathname=$_[1]") . line("blob=0123abcd") . "0000" . content($_[2]) }
  binmode STDOUT;
  srand(437);
  my $dos = join "", map { chr(int(rand(256))) } 1 .. 3_000_000;
  print line("git-filter-client"), line("version=2"), "0000";
  print line("capability=clean"), line("capability=smudge"), line("capability=delay"), "0000";
  print file("smudge", "DOS.TXT", "caf\x82 \xC9\xCD\xBB\r\n\x1A");
  print file("smudge", "big.txt", $dos);
  print file("clean", "back.txt", "caf\xC3\xA9 \xE2\x95\x90\r\n" x 150_000);
  print file("clean", "euro.txt", "5 \xE2\x82\xAC\r\n");
  print file("clean", "empty.txt", "");
' >talk

"$LINUX_DAT" git-filter --table table.dat <talk >linux.out 2>linux.err
linux_status=$?
sh "$wine_run" "$WINDOWS_DAT" git-filter --table table.dat <talk >windows.out 2>windows.err.crlf
windows_status=$?
sed 's/\r$//' windows.err.crlf >windows.err

((linux_status == 0)) || fail "the Linux build ended with $linux_status: $(cat linux.err)"
((windows_status == linux_status)) || fail "the Windows build ended with $windows_status, the Linux build with $linux_status"
(($(wc -c <linux.out) > 6000000)) || fail "the Linux build answered only $(wc -c <linux.out) bytes"
cmp -s linux.out windows.out || fail "the answers differ: $(cmp linux.out windows.out 2>&1)"
cmp -s linux.err windows.err || fail "the messages differ: $(diff linux.err windows.err)"
grep -qx 'quillix-dat git-filter: euro.txt: error: byte 3 (line 1): E2 82 AC has no byte in this table' linux.err ||
  fail "no message on euro.txt: $(cat linux.err)"
echo "one talk of $(wc -c <talk) bytes, the same answer of $(wc -c <linux.out) bytes from both builds"
finish
