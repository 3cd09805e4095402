# bash completion for quelmar                                  -*- shell-script -*-
# SPDX-License-Identifier: MIT
#
# Decoder names (after `order set`) and containers (after -t) come from the
# program itself, run with the plug-in folder of the command line: `quelmar
# list --json` and `quelmar formats --json`, whose documents are indented two
# spaces a level. File names, decoder names and folders with spaces or other
# special characters stay one word.

# The word as the shell will read it: without its opening quote and backslashes.
_quelmar_dequote()
{
    local word=$1
    case $word in
        \'*) word=${word#\'} ;;
        \"*) word=${word#\"} ;;
        *) word=${word//\\\\/$'\1'} word=${word//\\/} word=${word//$'\1'/\\} ;;
    esac
    printf '%s' "$word"
}

# Runs the program being completed, with the command line's --plugins folder.
_quelmar_run()
{
    local i program
    program=$(_quelmar_dequote "${words[0]}")
    local -a args=()
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --plugins) args=(--plugins "$(_quelmar_dequote "${words[i+1]}")") ;;
            --plugins=*) args=("--plugins=$(_quelmar_dequote "${words[i]#--plugins=}")") ;;
        esac
    done
    "$program" "${args[@]}" "$@" 2>/dev/null
}

# The body of a JSON string ("a \"b\"" -> a "b"), in awk.
_quelmar_awk_text='function text(s) { sub(/^[^"]*"[^"]*": "/, "", s); sub(/",?$/, "", s);
    out = ""; while ((i = index(s, "\\")) > 0) { out = out substr(s, 1, i - 1) substr(s, i + 1, 1); s = substr(s, i + 2) }
    return out s }'

# The decoders' names, one a line, in the order they are tried.
_quelmar_decoder_names()
{
    _quelmar_run list --json | awk "$_quelmar_awk_text"'
        /^  "decoders": \[/ { inside = 1; next }
        inside && /^  \]/ { exit }
        inside && /^      "name": "/ { print text($0) }'
}

# The containers that an encoder writes, one a line: from `formats`, else from
# the encoders' extensions in `list`, else the shipped plug-ins' containers.
_quelmar_containers()
{
    local containers
    containers=$(_quelmar_run formats --json | awk "$_quelmar_awk_text"'
        /^      "extension": "/ { extension = text($0) }
        /^      "write_formats": \{/ { print extension }')
    [[ -n $containers ]] || containers=$(_quelmar_run list --json | awk "$_quelmar_awk_text"'
        /^  "encoders": \[/ { inside = 1; next }
        inside && /^  \]/ { exit }
        inside && /^      "extensions": \[/ { list = 1; next }
        list && /^      \]/ { list = 0 }
        list { s = $0; sub(/^ *"/, "", s); sub(/",?$/, "", s); print s }' | sort -u)
    [[ -n $containers ]] || containers=$'wav\naiff\nflac\nogg\nopus\nmp3\nm4a\nmp4\naac\ncaf\nw64\nau'
    printf '%s\n' "$containers"
}

# Offers the lines of $1 that begin with the word being completed, each kept
# whole: readline quotes what needs quoting.
_quelmar_offer()
{
    local prefix line
    prefix=$(_quelmar_dequote "$cur")
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line && $line == "$prefix"* ]] && COMPREPLY+=("$line")
    done <<<"$1"
    compopt -o filenames 2>/dev/null
}

# File names (folders with -d), kept whole.
_quelmar_files()
{
    if declare -F _filedir >/dev/null; then
        _filedir "$@"
        return
    fi
    compopt -o filenames 2>/dev/null
    if [[ ${1-} == -d ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$(_quelmar_dequote "$cur")")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$(_quelmar_dequote "$cur")")
    fi
}

_quelmar()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
    fi

    local global="-h --help --version -q --quiet -v --verbose --plugins"
    local commands="list info convert formats order settings help"

    case $prev in
        --plugins|-d|--directory)
            _quelmar_files -d; return ;;
        -o|--output)
            _quelmar_files; return ;;
        -t|--type)
            _quelmar_offer "$(_quelmar_containers)"; return ;;
        -b|--bits)
            COMPREPLY=($(compgen -W "8 16 24 32" -- "$cur")); return ;;
        -r|--rate)
            COMPREPLY=($(compgen -W "8000 11025 16000 22050 32000 44100 48000 88200 96000 192000 44.1k 48k 96k" -- "$cur"))
            return ;;
        -c|--channels|-j|--jobs|--compression)
            return ;;
        -B|--bitrate)
            COMPREPLY=($(compgen -W "64 96 128 160 192 256 320" -- "$cur")); return ;;
        -Q|--quality)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9 10" -- "$cur")); return ;;
        --source)
            COMPREPLY=($(compgen -W "auto tags name" -- "$cur")); return ;;
        --format)
            COMPREPLY=($(compgen -W "artist-title title-artist" -- "$cur")); return ;;
    esac

    # The command is the first word that is neither an option nor the value of --plugins.
    local i command="" after_command=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --plugins) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; after_command=$i; break ;;
        esac
    done

    local options=""
    case $command in
        "") if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W "$global" -- "$cur"))
            else COMPREPLY=($(compgen -W "$commands" -- "$cur")); fi
            return ;;
        help) COMPREPLY=($(compgen -W "list info convert formats order settings" -- "$cur")); return ;;
        list) options="--json --retry" ;;
        formats) options="--json" ;;
        info) options="--explain --json" ;;
        convert) options="-o --output -d --directory -t --type -r --rate -b --bits -c --channels -B --bitrate -Q --quality --compression -j --jobs -f --force -n --no-clobber -u --update -R --recursive --dry-run" ;;
        order)
            options="--json"
            if ((cword == after_command + 1)) && [[ $cur != -* ]]; then
                COMPREPLY=($(compgen -W "set reset" -- "$cur"))
                return
            fi
            if ((cword == after_command + 2)) && [[ ${words[after_command + 1]} == set && $cur != -* ]]; then
                _quelmar_offer "$(_quelmar_decoder_names)"
                return
            fi ;;
        settings) options="--show --source --format" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
    elif [[ $command == info || $command == convert ]]; then
        _quelmar_files
    fi
} &&
    complete -F _quelmar quelmar
