# Shared settings of the loopback news server used by the end-to-end tests.
# Sourced by the shell scripts; post_articles.py and check_server.py take the
# same values from the environment or their defaults.

QM_NNTP_HOST=${QM_NNTP_HOST:-127.0.0.1}
QM_NNTP_PORT=${QM_NNTP_PORT:-119}
# Second reader port that insists on AUTHINFO before anything else.
QM_AUTH_PORT=${QM_AUTH_PORT:-1119}
QM_AUTH_USER=${QM_AUTH_USER:-harvester}
QM_AUTH_PASS=${QM_AUTH_PASS:-quill-secret}
# Reader ports with implicit TLS (nnrpd -S): the first shows a certificate for 127.0.0.1 and
# localhost, the second one made for another host name; both are signed by the test CA in
# QM_TLS_DIR, made by setup.sh.
QM_TLS_PORT=${QM_TLS_PORT:-5563}
QM_TLS_OTHER_PORT=${QM_TLS_OTHER_PORT:-5564}
QM_TLS_OTHER_HOST=${QM_TLS_OTHER_HOST:-news.other-host.test}
QM_TLS_DIR=${QM_TLS_DIR:-/etc/news/quillmoor-tls}
QM_GROUP=${QM_GROUP:-alt.binaries.quillmoor.test}
QM_GROUP2=${QM_GROUP2:-alt.binaries.quillmoor.empty}
QM_DOMAIN=${QM_DOMAIN:-quillmoor.test}

# Debian's python3 still ships nntplib; a newer interpreter first on PATH may not.
QM_PYTHON=${QM_PYTHON:-/usr/bin/python3}

INN_BIN=/usr/lib/news/bin
INN_ETC=/etc/news
INN_DB=/var/lib/news
INN_SPOOL=/var/spool/news
INN_RUN=/run/news
