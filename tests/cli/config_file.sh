# Shared by the command-line tests: a configuration file the reader takes, written to
# $work/quillmoor.cfg. The reader wants every line, in this order.
# shellcheck shell=bash

write_config() {  # write_config OUTPUTDIR ADDRESS [GROUPLINE]
  cat > "$work/quillmoor.cfg" <<CFG
#
# Abandon all hope, Ye who edit here
#

Config
    OutputDir=$1
    PartsDir=$work/
    NetscapeDir=
    FilterFile=
    LogFile=$work/harvest.log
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
    LoggingEnabled=1
    ViewAllFiles=0
    HideOnMin=0
    UnAttendedMode=0
    NumLoops=0
    InterLoopWait=0
    BandWidthLimit=0.000000
    NumServers=1
Server
    Name=$2,,
    NumGroups=1
    ${3:-Group=alt.binaries.test,0,0k,Expanded,Include}

CFG
}
