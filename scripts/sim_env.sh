# Sourced by the scripts that run the system against kivotos-sim (demo, office run):
# `sim_env PORT DATA_DIR` exports the settings that point every host at the simulator on
# PORT (the host names of the tests' Sim::env()) and keeps key protection in DATA_DIR.
sim_env() {
  export KIVOTOS_MYDATA_PROD="http://mydata.aade.localhost:$1/myDATA"
  export KIVOTOS_MYDATA_DEV="$KIVOTOS_MYDATA_PROD"
  export KIVOTOS_AADE_HOST_SUFFIX=aade.localhost
  export KIVOTOS_EPSILON_HOST_SUFFIX=epsilon.localhost
  export KIVOTOS_ENTERSOFT_HOSTS=entersoft.localhost
  export KIVOTOS_PEGASUS_HOSTS=pegasus.localhost
  export KIVOTOS_ESKAP_HOSTS=eskap.localhost
  export KIVOTOS_PACED_HOSTS=paced.localhost
  export KIVOTOS_MEGASOFT_HOST=megasoft.localhost
  export KIVOTOS_CHALLENGE_HOST=challenge.localhost
  # The run's own data folder for key protection, not the user's.
  export XDG_DATA_HOME="$2"
}
