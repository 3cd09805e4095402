# bash completion for quelmar                                  -*- shell-script -*-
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
    local commands="list info convert order settings help"

    case $prev in
        --plugins|-d|--directory)
            COMPREPLY=($(compgen -d -- "$cur")); return ;;
        -o|--output)
            COMPREPLY=($(compgen -f -- "$cur")); return ;;
        -t|--type)
            COMPREPLY=($(compgen -W "wav aiff flac ogg opus mp3 m4a mp4 aac caf w64 au" -- "$cur")); return ;;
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
        help) COMPREPLY=($(compgen -W "list info convert order settings" -- "$cur")); return ;;
        list) options="--json" ;;
        info) options="--explain --json" ;;
        convert) options="-o --output -d --directory -t --type -r --rate -b --bits -c --channels -B --bitrate -Q --quality --compression -j --jobs -f --force" ;;
        order)
            options="--json"
            if ((cword == after_command + 1)) && [[ $cur != -* ]]; then
                COMPREPLY=($(compgen -W "set reset" -- "$cur"))
                return
            fi ;;
        settings) options="--show --source --format" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
    elif [[ $command == info || $command == convert ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
    fi
} &&
    complete -F _quelmar quelmar
