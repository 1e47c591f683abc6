# The classes of the other Debian daemons the panel manages: each is a
# loadable module like those of the init-script area.
function(velmor_area_debian_targets)
  foreach(word Dns Postgresql Spamd Ftpd Nscd Clamd Pdns P0f Apache_php_fpm)
    velmor_service_class_module(${word})
  endforeach()
endfunction()
