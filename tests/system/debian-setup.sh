# Sourced by both harnesses' set-ups (on their throw-away overlays of /etc
# and /var): the configuration the Debian daemons of debian.sh need to run
# here and to log what they do to files of their own.
# named: a log file of its own (there is no system log here).
if [ -f /etc/bind/named.conf ]; then
    mkdir -p /var/log/named && chown bind:bind /var/log/named
    cat >>/etc/bind/named.conf <<'CONF'
logging { channel rktest { file "/var/log/named/rktest.log"; severity info; print-time yes; };
          category default { rktest; }; category general { rktest; }; };
CONF
fi
# spamd: its log into a file.
[ -f /etc/default/spamd ] && echo 'OPTIONS="--create-prefs --max-children 5 --helper-home-dir -s /var/log/spamd.log"' >>/etc/default/spamd
# pdns: a port beside named's, so both may run at once.
[ -d /etc/powerdns/pdns.d ] && printf 'local-port=5300\nloglevel=6\n' >/etc/powerdns/pdns.d/rktest.conf
# The PostgreSQL role exists where the installation has found the server
# (VAR_DIR: the panel's variable directory).
mkdir -p "$VAR_DIR/globalcache" && echo '{"data":{"available":1}}' >"$VAR_DIR/globalcache/postgresql.json"
return 0
