#!/usr/bin/env bash
# quillmoor-harvest's download-list commands as a user meets them: --add-server, --add-group,
# --list (against a golden file) and --groups against the test news server.
# Usage: harvest_setup_cli.sh HARVEST TEST_SERVER LIST_GOLDEN
set -u
harvest=$1
server_program=$2
golden=$3
work=$(mktemp -d)
source "$(dirname "$0")/harness.sh"
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# Nothing to list without a configuration.
"$harvest" --list > out.txt 2> err.txt
check "--list without a configuration exits 2" test $? -eq 2
check "--list without a configuration says so" grep -q "cannot read quillmoor.cfg" err.txt

# A new server: the credentials come from the terminal (here a pipe), never the command line.
printf 'alice\nsecret-word\n' | "$harvest" --add-server news.example.com > out.txt 2> err.txt
check "--add-server exits 0" test $? -eq 0
check "--add-server reports the server" grep -q "^Added server news.example.com.$" out.txt
check "--add-server asks for the user name" grep -q "User name" err.txt
check "the server is in the configuration" grep -q "^    Name=news.example.com,alice,." quillmoor.cfg
check "the password is not stored as typed" test "$(grep -c secret-word quillmoor.cfg)" -eq 0
check "the password is not shown" test "$(cat out.txt err.txt | grep -c secret-word)" -eq 0
check "the configuration is its owner's only" test "$(stat -c %a quillmoor.cfg)" = 600

cp quillmoor.cfg before.cfg
printf 'bob\npw\n' | "$harvest" --add-server news.example.com > out.txt 2> err.txt
check "a listed server is refused with 1" test $? -eq 1
check "a listed server is named" \
  grep -q "Server news.example.com already exists in the download list" err.txt
check "a refusal leaves the configuration alone" cmp -s before.cfg quillmoor.cfg

printf '\n' | "$harvest" --add-server "plain.example.com,ignored" > out.txt 2> err.txt
check "an address is taken up to its first comma" grep -q "^    Name=plain.example.com,,$" quillmoor.cfg

# Groups: lower case, sizes from the options, refusals as "Add New Group(s)" refuses.
"$harvest" --add-group news.example.com Alt.Binaries.Test alt.misc --cull 40 --next -100 \
  > out.txt 2> err.txt
check "--add-group exits 0" test $? -eq 0
check "--add-group names what it added" grep -q "^Added alt.binaries.test to news.example.com.$" out.txt
check "groups are lower case, collapsed and included" \
  grep -q "^    Group=alt.binaries.test,-100,40k,Collapsed,Include$" quillmoor.cfg
"$harvest" --add-group plain.example.com alt.defaults > /dev/null 2>&1
check "sizes default to the dialog's" \
  grep -q "^    Group=alt.defaults,0,25k,Collapsed,Include$" quillmoor.cfg

cp quillmoor.cfg before.cfg
"$harvest" --add-group news.example.com alt.new alt.misc > out.txt 2> err.txt
check "an included group is refused with 1" test $? -eq 1
check "an included group is named" grep -q "alt.misc is already included for news.example.com" err.txt
"$harvest" --add-group other.example.com alt.x > out.txt 2> err.txt
check "an unknown server is refused with 1" test $? -eq 1
"$harvest" --add-group news.example.com alt.y --cull -5 > out.txt 2> err.txt
check "a cull size with a sign fails with 2" test $? -eq 2
"$harvest" --add-group news.example.com alt.y --next 1x > out.txt 2> err.txt
check "a next article that is no integer fails with 2" test $? -eq 2
check "the integer message is the dialog's" grep -q "Please enter an integer." err.txt
"$harvest" --add-group news.example.com --cull 3 > out.txt 2> err.txt
check "no group fails with 2" test $? -eq 2
check "refusals and failures leave the configuration alone" cmp -s before.cfg quillmoor.cfg

# The list as it reads, positions and skip marks included, from a file written by hand.
cat > quillmoor.cfg <<'CFG'
Config
    OutputDir=
    PartsDir=
    NetscapeDir=
    FilterFile=
    LogFile=
    PostProcessCommand=
    MaxDownloadSize=0
    MaxNumArticles=0
    MaxPartAge=7
    LineCullAmount=5
    SmallIcons=0
    HeaderCacheSize=16
    ThreadPriority=0
    FilteringEnabled=0
    PartsEnabled=0
    MaxNumParts=0
    PostProcessEnabled=0
    LoggingEnabled=0
    ViewAllFiles=0
    HideOnMin=0
    UnAttendedMode=0
    NumLoops=0
    InterLoopWait=0
    BandWidthLimit=0.000000
    NumServers=2
Server
    Name=news.example.com,alice,plainword
    NumGroups=3
    Group=alt.binaries.pictures,812,20k,Expanded,Include
    Group=alt.binaries.sounds.mp3,-100,0k,Collapsed,Skip
    Group=comp.x,0,25k,Collapsed,Include
Server
    Name=news.other.example,,
    NumGroups=0
CFG
"$harvest" --list > out.txt 2> err.txt
check "--list exits 0" test $? -eq 0
check "--list shows the download list as the golden file has it" diff -u "$golden" out.txt
check "--list never shows a password" test "$(grep -c plainword out.txt)" -eq 0

# --groups: LIST the first time, NEWGROUPS since the stored date afterwards.
start_server --list-groups 2000
"$harvest" --groups "$address" binaries.test > out.txt 2> err.txt
check "--groups exits 0" test $? -eq 0
check "--groups writes the groups file" test -s "$address"
check "the file holds every group, sorted" test "$(sed -n 2p "$address")" -eq 2002
check "the file's names are sorted" bash -c "tail -n +3 '$address' | LC_ALL=C sort -c"
check "the file's names are lower case" test "$(tail -n +3 "$address" | grep -c '[A-Z]')" -eq 0
check "--groups prints the stored names holding the text" grep -qx "alt.binaries.test" out.txt
check "--groups prints only names holding the text" test "$(grep -vc binaries.test out.txt)" -eq 0
check "--groups shows its stages" grep -q "^Fetching Groups...$" err.txt
cp "$address" before.groups
"$harvest" --groups "$address" > out.txt 2> err.txt
check "an update exits 0" test $? -eq 0
check "an update asks for new groups only" grep -q "^Updating Groups...$" err.txt
check "no new groups leave the file alone" cmp -s before.groups "$address"
check "without a text every stored name is printed" test "$(wc -l < out.txt)" -eq 2002
stop_server

"$harvest" --groups "$address" > out.txt 2> err.txt
check "an unreachable server fails with 2" test $? -eq 2
check "an unreachable server is named" grep -q "Could not connect to server $address." err.txt
check "an unreachable server leaves the file alone" cmp -s before.groups "$address"

report "harvest download-list commands"
