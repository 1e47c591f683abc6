# Every name the command is installed under, in one list.  Each is a
# symbolic link to rekindle_base in the prefix's bin directory; the name
# chooses the service (and, for start<service> and stop<service>, the action).

# The panel's services: web, mail, IMAP/POP, DNS, database, FTP, PHP FastCGI
# managers, the system log daemon, the panel's own daemons, and the sample
# service rkdemo; the test services rkport, rkhot and rkdeaf.
set(VELMOR_SERVICE_NAMES
  apache_php_fpm clamd crond dns exim exim_altport ftpd httpd imap ipaliases
  jobpumpd lmtp logtrackd mailman mysql named nscd p0f pdns pop postgresql
  rsyslogd spamd sshd syslogd velmor_php_fpm velmorlogd vigild vlanalyticsd
  vlbulwarkd vldavd vlgreylistd vlsrvd zonekeeper
  rkdemo
  rkport rkhot rkdeaf
)
# Services that also have the start<service> and stop<service> names.
set(VELMOR_START_STOP_SERVICES exim httpd mysql rkdemo)
list(APPEND VELMOR_START_STOP_SERVICES rkport)

set(VELMOR_COMMAND_NAMES)
foreach(service IN LISTS VELMOR_SERVICE_NAMES)
  list(APPEND VELMOR_COMMAND_NAMES rekindle_${service})
endforeach()
foreach(service IN LISTS VELMOR_START_STOP_SERVICES)
  list(APPEND VELMOR_COMMAND_NAMES start${service} stop${service})
endforeach()
