# Shell functions shared by scripts/run and the installed quorvi-launch,
# which both start Quorvi in its data folder. Source it from bash.

# require_display COMMAND: exits (status 2) with advice when there is no
# display to open windows on; COMMAND is how to start again under Xvfb.
require_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Quorvi is a desktop program and needs a display, and none was found." >&2
    echo "Run it from a desktop session, or on a machine without one:" >&2
    echo "  apt-get install xvfb xauth && xvfb-run -a $1" >&2
    exit 2
  fi
}

# set_key KEY VALUE: replaces or appends a setting in ./quorvi.ini, keeping
# the rest of the file.
set_key() {
  if grep -qi "^$1=" quorvi.ini; then
    sed -i "s|^$1=.*|$1=$2|I" quorvi.ini
  else
    echo "$1=$2" >> quorvi.ini
  fi
}

# enter_data_folder FOLDER STARTER: creates FOLDER and makes it the working
# directory. A folder without quorvi.ini gets a copy of STARTER (without the
# file nothing can be saved), naming the user by the account.
enter_data_folder() {
  local folder=$1 starter=$2 login full_name
  mkdir -p "$folder"
  cd "$folder"
  [ -f quorvi.ini ] && return 0
  cp "$starter" quorvi.ini
  # An installed starter file may be read-only; the copy is the user's.
  chmod u+w quorvi.ini
  # The user's own account names the user on IRC until the setup says else.
  login=$(id -un)
  full_name=$(getent passwd "$login" | cut -d: -f5 | cut -d, -f1 || true)
  # The settings file is line-based and sed does the writing: keep the
  # values to one line, without the characters sed's pattern uses.
  login=${login//[|&\\]/}
  full_name=${full_name//[|&\\]/}
  set_key nickname "$login"
  set_key realname "${full_name:-$login}"
  set_key userid "$login"
  echo "Created a starter settings file in $folder/quorvi.ini"
}
