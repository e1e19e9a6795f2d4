<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en">
<context>
    <name>zelto</name>
    <message>
        <source>ZELTO Player</source>
        <translation>ZELTO Player</translation>
    </message>
    <message>
        <source>Refresh all</source>
        <translation>Actualizar todo</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>Listas de reproducción</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Add playlist</source>
        <translation>Añadir lista</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>LIVE TV</source>
        <translation>TV EN DIRECTO</translation>
    </message>
    <message>
        <source>MOVIES</source>
        <translation>PELÍCULAS</translation>
    </message>
    <message>
        <source>SERIES</source>
        <translation>SERIES</translation>
    </message>
    <message>
        <source>LIVE WITH EPG</source>
        <translation>DIRECTO CON EPG</translation>
    </message>
    <message>
        <source>TV GUIDE</source>
        <translation>GUÍA DE TV</translation>
    </message>
    <message>
        <source>CATCH UP</source>
        <translation>TV A LA CARTA</translation>
    </message>
    <message>
        <source>MULTISCREEN</source>
        <translation>MULTIPANTALLA</translation>
    </message>
    <message>
        <source>FAVORITES</source>
        <translation>FAVORITOS</translation>
    </message>
    <message>
        <source>CONTINUE WATCHING</source>
        <translation>SEGUIR VIENDO</translation>
    </message>
    <message>
        <source>SEARCH</source>
        <translation>BUSCAR</translation>
    </message>
    <message>
        <source>Live TV</source>
        <translation>TV en directo</translation>
    </message>
    <message>
        <source>Movies</source>
        <translation>Películas</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Series</translation>
    </message>
    <message>
        <source>Live with EPG</source>
        <translation>Directo con EPG</translation>
    </message>
    <message>
        <source>Catch up</source>
        <translation>TV a la carta</translation>
    </message>
    <message>
        <source>Multiscreen</source>
        <translation>Multipantalla</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favoritos</translation>
    </message>
    <message>
        <source>Continue watching</source>
        <translation>Seguir viendo</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Inicio</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Directo</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Categorías</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Todo</translation>
    </message>
    <message>
        <source>TV guide</source>
        <translation>Guía de TV</translation>
    </message>
    <message>
        <source>TV guide grid</source>
        <translation>Parrilla de programación</translation>
    </message>
    <message>
        <source>TV guide / catch-up</source>
        <translation>Guía de TV / a la carta</translation>
    </message>
    <message>
        <source>Order by number</source>
        <translation>Ordenar por número</translation>
    </message>
    <message>
        <source>Name A-Z</source>
        <translation>Nombre A-Z</translation>
    </message>
    <message>
        <source>Name Z-A</source>
        <translation>Nombre Z-A</translation>
    </message>
    <message>
        <source>Top rated</source>
        <translation>Mejor valorados</translation>
    </message>
    <message>
        <source>Recently added</source>
        <translation>Añadidos recientemente</translation>
    </message>
    <message>
        <source>Remove from Continue watching</source>
        <translation>Quitar de Seguir viendo</translation>
    </message>
    <message>
        <source>RETRY</source>
        <translation>REINTENTAR</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>VOLVER A INTENTAR</translation>
    </message>
    <message>
        <source>No guide available for this channel</source>
        <translation>No hay guía disponible para este canal</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Ahora</translation>
    </message>
    <message>
        <source>NOW</source>
        <translation>AHORA</translation>
    </message>
    <message>
        <source>Watch Live</source>
        <translation>Ver en directo</translation>
    </message>
    <message>
        <source>WATCH LIVE</source>
        <translation>VER EN DIRECTO</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Ayer</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Hoy</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>Mañana</translation>
    </message>
    <message>
        <source>This stream cannot be played</source>
        <translation>No se puede reproducir esta emisión</translation>
    </message>
    <message>
        <source>This video format is not supported by this device's decoder.</source>
        <translation>El decodificador de este dispositivo no admite este formato de vídeo.</translation>
    </message>
    <message>
        <source>Episodes</source>
        <translation>Episodios</translation>
    </message>
    <message>
        <source>Channels List</source>
        <translation>Lista de canales</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Subtítulos</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>Relación de aspecto</translation>
    </message>
    <message>
        <source>Picture size</source>
        <translation>Tamaño de imagen</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Velocidad</translation>
    </message>
    <message>
        <source>Multi-Screen</source>
        <translation>Multipantalla</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Desactivados</translation>
    </message>
    <message>
        <source>No other audio tracks</source>
        <translation>No hay otras pistas de audio</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Ajustar</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Stretch</source>
        <translation>Estirar</translation>
    </message>
    <message>
        <source>Tap an empty tile to choose a channel. Tap a tile for sound. Long-press to change or remove.</source>
        <translation>Toca un recuadro vacío para elegir un canal. Toca un recuadro para oír su sonido. Mantén pulsado para cambiarlo o quitarlo.</translation>
    </message>
    <message>
        <source>Change channel</source>
        <translation>Cambiar de canal</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
    <message>
        <source>Xtream login</source>
        <translation>Acceso Xtream</translation>
    </message>
    <message>
        <source>M3U link</source>
        <translation>Enlace M3U</translation>
    </message>
    <message>
        <source>SAVE AND SIGN IN</source>
        <translation>GUARDAR E INICIAR SESIÓN</translation>
    </message>
    <message>
        <source>Sign in with Xtream</source>
        <translation>Iniciar sesión con Xtream</translation>
    </message>
    <message>
        <source>Add M3U link</source>
        <translation>Añadir enlace M3U</translation>
    </message>
    <message>
        <source>Continue demo</source>
        <translation>Continuar la demo</translation>
    </message>
    <message>
        <source>Your media, your library</source>
        <translation>Tu contenido, tu biblioteca</translation>
    </message>
    <message>
        <source>Add from your phone or PC</source>
        <translation>Añade desde tu móvil o PC</translation>
    </message>
    <message>
        <source>Tap to copy</source>
        <translation>Toca para copiar</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Parental control</source>
        <translation>Control parental</translation>
    </message>
    <message>
        <source>Set PIN</source>
        <translation>Establecer PIN</translation>
    </message>
    <message>
        <source>Remove PIN</source>
        <translation>Quitar PIN</translation>
    </message>
    <message>
        <source>Locked categories</source>
        <translation>Categorías bloqueadas</translation>
    </message>
    <message>
        <source>Hidden until the PIN is entered</source>
        <translation>Ocultas hasta que se introduzca el PIN</translation>
    </message>
    <message>
        <source>Set a PIN first</source>
        <translation>Primero establece un PIN</translation>
    </message>
    <message>
        <source>New PIN (4 digits)</source>
        <translation>Nuevo PIN (4 dígitos)</translation>
    </message>
    <message>
        <source>Default picture size</source>
        <translation>Tamaño de imagen predeterminado</translation>
    </message>
    <message>
        <source>TS</source>
        <translation>TS</translation>
    </message>
    <message>
        <source>HLS</source>
        <translation>HLS</translation>
    </message>
    <message>
        <source>Live TV stream format</source>
        <translation>Formato de emisión de TV en directo</translation>
    </message>
    <message>
        <source>Try TS for the best picture; use HLS if some channels do not play</source>
        <translation>Prueba TS para obtener la mejor imagen; usa HLS si algunos canales no se reproducen</translation>
    </message>
    <message>
        <source>Hardware decoding</source>
        <translation>Decodificación por hardware</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>Borrar caché</translation>
    </message>
    <message>
        <source>Removes temporary images and files. Your playlists and settings stay.</source>
        <translation>Elimina imágenes y archivos temporales. Tus listas y ajustes se conservan.</translation>
    </message>
    <message>
        <source>Cache cleared</source>
        <translation>Caché borrada</translation>
    </message>
    <message>
        <source>MAC address copied</source>
        <translation>Dirección MAC copiada</translation>
    </message>
    <message>
        <source>Playlist subscription</source>
        <translation>Suscripción de la lista</translation>
    </message>
    <message>
        <source>days remaining</source>
        <translation>días restantes</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Ilimitada</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>Finalizada</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconocida</translation>
    </message>
    <message>
        <source>Not shown by this playlist</source>
        <translation>Esta lista no lo indica</translation>
    </message>
    <message>
        <source>Its favorites and continue-watching list are deleted too.</source>
        <translation>También se eliminarán sus favoritos y su lista de Seguir viendo.</translation>
    </message>
    <message>
        <source>Report a problem</source>
        <translation>Informar de un problema</translation>
    </message>
    <message>
        <source>Playback / channel</source>
        <translation>Reproducción / canal</translation>
    </message>
    <message>
        <source>App problem</source>
        <translation>Problema de la aplicación</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Otro</translation>
    </message>
    <message>
        <source>Do not write passwords or links. Your device ID is sent with the report.</source>
        <translation>No escribas contraseñas ni enlaces. El ID de tu dispositivo se envía con el informe.</translation>
    </message>
    <message>
        <source>SEND</source>
        <translation>ENVIAR</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Buscar actualizaciones</translation>
    </message>
    <message>
        <source>You have the latest version</source>
        <translation>Tienes la última versión</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>DOWNLOAD UPDATE</source>
        <translation>DESCARGAR ACTUALIZACIÓN</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de privacidad</translation>
    </message>
    <message>
        <source>Terms &amp; Conditions</source>
        <translation>Términos y condiciones</translation>
    </message>
    <message>
        <source>Delete my data</source>
        <translation>Eliminar mis datos</translation>
    </message>
    <message>
        <source>Removes your playlists from this device and your personal data from our server.</source>
        <translation>Elimina tus listas de este dispositivo y tus datos personales de nuestro servidor.</translation>
    </message>
    <message>
        <source>This removes your playlists, favorites and settings from this device, and deletes your personal data on our server. This cannot be undone.</source>
        <translation>Se eliminarán tus listas, favoritos y ajustes de este dispositivo, y se borrarán tus datos personales de nuestro servidor. Esta acción no se puede deshacer.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>By using this application, you agree to the following</source>
        <translation>Al usar esta aplicación, aceptas lo siguiente</translation>
    </message>
    <message>
        <source>Could not load this page. Check your internet and try again.</source>
        <translation>No se ha podido cargar esta página. Comprueba tu conexión a Internet e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>OPEN IN BROWSER</source>
        <translation>ABRIR EN EL NAVEGADOR</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>GUARDAR</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>ELIMINAR</translation>
    </message>
    <message>
        <source>This stream's address is not supported: it does not use a network protocol</source>
        <translation>La dirección de esta emisión no es compatible: no usa un protocolo de red</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Version %1 is available. Click to download.</source>
        <translation>La versión %1 está disponible. Haz clic para descargarla.</translation>
    </message>
    <message>
        <source>Go to %1 and enter</source>
        <translation>Ve a %1 e introduce</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Copiado</translation>
    </message>
    <message>
        <source>Fill in server, username and password</source>
        <translation>Rellena el servidor, el usuario y la contraseña</translation>
    </message>
    <message>
        <source>Enter the full M3U link (http://...)</source>
        <translation>Introduce el enlace M3U completo (http://...)</translation>
    </message>
    <message>
        <source>No channels found in this link</source>
        <translation>No se han encontrado canales en este enlace</translation>
    </message>
    <message>
        <source>The demo is not available right now. Check your internet and try again.</source>
        <translation>La demo no está disponible en este momento. Comprueba tu conexión a Internet e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Wrong PIN</source>
        <translation>PIN incorrecto</translation>
    </message>
    <message>
        <source>Current PIN</source>
        <translation>PIN actual</translation>
    </message>
    <message>
        <source>Enter PIN to remove</source>
        <translation>Introduce el PIN para quitarlo</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>Introduce el PIN</translation>
    </message>
    <message>
        <source>This download address cannot be opened.</source>
        <translation>No se puede abrir esta dirección de descarga.</translation>
    </message>
    <message>
        <source>No categories to show</source>
        <translation>No hay categorías que mostrar</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>ID del dispositivo</translation>
    </message>
    <message>
        <source>Device Key</source>
        <translation>Clave del dispositivo</translation>
    </message>
    <message>
        <source>This device key was set by another install. Ask support to reset it.</source>
        <translation>Otra instalación estableció esta clave de dispositivo. Pide al soporte que la restablezca.</translation>
    </message>
    <message>
        <source>Name (optional)</source>
        <translation>Nombre (opcional)</translation>
    </message>
    <message>
        <source>Server URL (http://host:port)</source>
        <translation>URL del servidor (http://host:puerto)</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Usuario</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>M3U / M3U8 link</source>
        <translation>Enlace M3U / M3U8</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Versión %1</translation>
    </message>
    <message>
        <source>A new version is available.</source>
        <translation>Hay una nueva versión disponible.</translation>
    </message>
    <message>
        <source>The server did not answer in time: check the address and your connection</source>
        <translation>El servidor no ha respondido a tiempo: comprueba la dirección y tu conexión</translation>
    </message>
    <message>
        <source>The server stopped sending the answer: try again</source>
        <translation>El servidor ha dejado de enviar la respuesta: inténtalo de nuevo</translation>
    </message>
    <message>
        <source>Server not found: check the address</source>
        <translation>No se encuentra el servidor: comprueba la dirección</translation>
    </message>
    <message>
        <source>Connection refused: check the address and port</source>
        <translation>Conexión rechazada: comprueba la dirección y el puerto</translation>
    </message>
    <message>
        <source>The secure connection failed: check the address (http or https)</source>
        <translation>La conexión segura ha fallado: comprueba la dirección (http o https)</translation>
    </message>
    <message>
        <source>The server closed the connection before the answer was complete: try again</source>
        <translation>El servidor cerró la conexión antes de completar la respuesta: inténtalo de nuevo</translation>
    </message>
    <message>
        <source>The server redirected too many times: check the address</source>
        <translation>El servidor ha redirigido demasiadas veces: comprueba la dirección</translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed: check the address</source>
        <translation>El servidor ha redirigido a una dirección no permitida: comprueba la dirección</translation>
    </message>
    <message>
        <source>The address is not supported: use an http or https address</source>
        <translation>La dirección no es compatible: usa una dirección http o https</translation>
    </message>
    <message>
        <source>The server's answer is not valid HTTP: check the address and port</source>
        <translation>La respuesta del servidor no es HTTP válido: comprueba la dirección y el puerto</translation>
    </message>
    <message>
        <source>The server's answer could not be decoded: try again</source>
        <translation>No se ha podido descodificar la respuesta del servidor: inténtalo de nuevo</translation>
    </message>
    <message>
        <source>The answer is larger than 2 GB and cannot be loaded</source>
        <translation>La respuesta supera los 2 GB y no se puede cargar</translation>
    </message>
    <message>
        <source>The answer is not valid UTF-8 text</source>
        <translation>La respuesta no es un texto UTF-8 válido</translation>
    </message>
    <message>
        <source>The proxy server failed: check your proxy settings</source>
        <translation>El servidor proxy ha fallado: comprueba los ajustes del proxy</translation>
    </message>
    <message>
        <source>The connection failed: check your connection and try again</source>
        <translation>La conexión ha fallado: comprueba tu conexión e inténtalo de nuevo</translation>
    </message>
    <message>
        <source>The file cannot be read</source>
        <translation>No se puede leer el archivo</translation>
    </message>
    <message>
        <source>Not enough memory to load this list</source>
        <translation>No hay memoria suficiente para cargar esta lista</translation>
    </message>
    <message>
        <source>The load was cancelled</source>
        <translation>Se ha cancelado la carga</translation>
    </message>
    <message>
        <source>Could not reach the server. Check your internet and try again.</source>
        <translation>No se ha podido conectar con el servidor. Comprueba tu conexión a Internet e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>The playlist has a line longer than 1 MiB</source>
        <translation>La lista de reproducción tiene una línea de más de 1 MiB</translation>
    </message>
    <message>
        <source>The list has an entry larger than 16 MiB</source>
        <translation>La lista tiene una entrada de más de 16 MiB</translation>
    </message>
    <message>
        <source>The list has more than 5,000,000 entries</source>
        <translation>La lista tiene más de 5.000.000 de entradas</translation>
    </message>
    <message>
        <source>The answer is not valid JSON</source>
        <translation>La respuesta no es un JSON válido</translation>
    </message>
    <message>
        <source>Wrong username or password</source>
        <translation>Usuario o contraseña incorrectos</translation>
    </message>
    <message>
        <source>This subscription is expired</source>
        <translation>Esta suscripción ha caducado</translation>
    </message>
    <message>
        <source>Could not load: </source>
        <translation>No se pudo cargar: </translation>
    </message>
    <message>
        <source>This channel has no stream address</source>
        <translation>Este canal no tiene dirección de emisión</translation>
    </message>
    <message>
        <source>The episodes could not be read</source>
        <translation>No se pudieron leer los episodios</translation>
    </message>
    <message>
        <source>No episodes</source>
        <translation>No hay episodios</translation>
    </message>
    <message>
        <source>Watch Now</source>
        <translation>Ver ahora</translation>
    </message>
    <message>
        <source>Added to Favorites</source>
        <translation>Añadido a favoritos</translation>
    </message>
    <message>
        <source>Audio codec</source>
        <translation>Códec de audio</translation>
    </message>
    <message>
        <source>Decoding</source>
        <translation>Decodificación</translation>
    </message>
    <message>
        <source>Direct file</source>
        <translation>Archivo directo</translation>
    </message>
    <message>
        <source>Episode</source>
        <translation>Episodio</translation>
    </message>
    <message>
        <source>Fit (original ratio)</source>
        <translation>Ajustar (proporción original)</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>Hardware</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Removed from Favorites</source>
        <translation>Quitado de favoritos</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolución</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation>Formato de emisión</translation>
    </message>
    <message>
        <source>Video codec</source>
        <translation>Códec de vídeo</translation>
    </message>
    <message>
        <source>Zoom (fill, crop edges)</source>
        <translation>Zoom (llenar, recortar bordes)</translation>
    </message>
    <message>
        <source>%1 h ago</source>
        <translation>hace %1 h</translation>
    </message>
    <message>
        <source>%1 min ago</source>
        <translation>hace %1 min</translation>
    </message>
    <message>
        <source>Could not load - tap refresh</source>
        <translation>No se pudo cargar - pulsa actualizar</translation>
    </message>
    <message>
        <source>Last updated: %1</source>
        <translation>Actualizado: %1</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Cargando...</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>ahora mismo</translation>
    </message>
    <message>
        <source>Date Added: </source>
        <translation>Fecha de adición: </translation>
    </message>
    <message>
        <source>Season </source>
        <translation>Temporada </translation>
    </message>
    <message>
        <source>This product uses the TMDB API but is not endorsed or certified by TMDB.</source>
        <translation>Este producto utiliza la API de TMDB, pero no está respaldado ni certificado por TMDB.</translation>
    </message>
    <message>
        <source>%1 freed</source>
        <translation>%1 liberados</translation>
    </message>
    <message>
        <source>Report sent</source>
        <translation>Informe enviado</translation>
    </message>
    <message>
        <source>Search channel</source>
        <translation>Buscar canal</translation>
    </message>
    <message>
        <source>The report was not sent. Try again.</source>
        <translation>El informe no se envió. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Your data could not be deleted. Try again.</source>
        <translation>No se pudieron eliminar tus datos. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Your data was deleted on our server, but this device could not remove it. Try again.</source>
        <translation>Tus datos se eliminaron de nuestro servidor, pero este dispositivo no pudo borrarlos. Inténtalo de nuevo.</translation>
    </message>
    <message numerus="yes">
        <source>%n days remaining</source>
        <translation>
            <numerusform>%n día restante</numerusform>
            <numerusform>%n días restantes</numerusform>
        </translation>
    </message>
    <message>
        <source>Add to Favorites</source>
        <translation>Añadir a favoritos</translation>
    </message>
    <message>
        <source>Remove from Favorites</source>
        <translation>Quitar de favoritos</translation>
    </message>
    <message>
        <source>The server sends the answer too slowly: check your connection or try again later</source>
        <translation>El servidor envía la respuesta demasiado despacio: comprueba tu conexión o inténtalo más tarde</translation>
    </message>
    <message>
        <source>The provider refused the user name, password or link (%1): check them</source>
        <translation>El proveedor ha rechazado el usuario, la contraseña o el enlace (%1): compruébalos</translation>
    </message>
    <message>
        <source>The address was not found on the server (%1): check the address</source>
        <translation>No se encontró la dirección en el servidor (%1): comprueba la dirección</translation>
    </message>
    <message>
        <source>The provider asks to wait before trying again (%1): try again in a minute</source>
        <translation>El proveedor pide esperar antes de volver a intentarlo (%1): inténtalo de nuevo en un minuto</translation>
    </message>
    <message>
        <source>The provider did not answer (%1): it has a fault, try again later</source>
        <translation>El proveedor no ha respondido (%1): tiene una avería, inténtalo más tarde</translation>
    </message>
    <message>
        <source>The server answered with error %1: check the address</source>
        <translation>El servidor respondió con el error %1: comprueba la dirección</translation>
    </message>
    <message>
        <source>The series' details are too large to load</source>
        <translation>Los detalles de la serie son demasiado grandes para cargarlos</translation>
    </message>
    <message>
        <source>The channel's programme guide is too large to load</source>
        <translation>La guía de programas del canal es demasiado grande para cargarla</translation>
    </message>
    <message>
        <source>The sign-in answer is too large: check the server address</source>
        <translation>La respuesta del inicio de sesión es demasiado grande: comprueba la dirección del servidor</translation>
    </message>
    <message>
        <source>The lists could not be read: try again</source>
        <translation>No se pudieron leer las listas: inténtalo de nuevo</translation>
    </message>
    <message>
        <source>Refresh failed: %1. Lists from %2</source>
        <translation>Error al actualizar: %1. Listas de %2</translation>
    </message>
    <message>
        <source>%1 could not be refreshed: %2</source>
        <translation>No se pudo actualizar %1: %2</translation>
    </message>
    <message>
        <source>Expires today</source>
        <translation>Vence hoy</translation>
    </message>
    <message>
        <source>The movie's details are too large to load</source>
        <translation>Los detalles de la película son demasiado grandes para cargarlos</translation>
    </message>
    <message>
        <source>Director: </source>
        <translation>Director: </translation>
    </message>
    <message>
        <source>Release date: </source>
        <translation>Fecha de estreno: </translation>
    </message>
    <message>
        <source>Your changes could not be saved: the disk is full</source>
        <translation>No se pudieron guardar los cambios: el disco está lleno</translation>
    </message>
    <message>
        <source>Your changes could not be saved: check that the data folder can be written</source>
        <translation>No se pudieron guardar los cambios: comprueba que se puede escribir en la carpeta de datos</translation>
    </message>
    <message>
        <source>Repeat the new PIN</source>
        <translation>Repite el nuevo PIN</translation>
    </message>
    <message>
        <source>The PINs do not match</source>
        <translation>Los PIN no coinciden</translation>
    </message>
    <message>
        <source>NEXT</source>
        <translation>SIGUIENTE</translation>
    </message>
    <message>
        <source>%1 - TV guide</source>
        <translation>%1 - Guía de TV</translation>
    </message>
    <message>
        <source>%1h %2</source>
        <translation>%1 h %2</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Added from the website. Remove it at %1</source>
        <translation>Añadida desde el sitio web. Elimínela en %1</translation>
    </message>
    <message>
        <source>Cast:</source>
        <translation>Reparto:</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>Cambiar PIN</translation>
    </message>
    <message>
        <source>Delete "%1"?</source>
        <translation>¿Eliminar «%1»?</translation>
    </message>
    <message>
        <source>Demo</source>
        <translation>Demo</translation>
    </message>
    <message>
        <source>Describe the problem</source>
        <translation>Describa el problema</translation>
    </message>
    <message>
        <source>Favorite</source>
        <translation>Favorito</translation>
    </message>
    <message>
        <source>Hide locked categories</source>
        <translation>Ocultar las categorías bloqueadas</translation>
    </message>
    <message>
        <source>Show locked categories</source>
        <translation>Mostrar las categorías bloqueadas</translation>
    </message>
    <message>
        <source>MAC: %1 (tap to copy)</source>
        <translation>MAC: %1 (toque para copiar)</translation>
    </message>
    <message>
        <source>My playlist</source>
        <translation>Mi lista de reproducción</translation>
    </message>
    <message>
        <source>No episodes found</source>
        <translation>No se encontraron episodios</translation>
    </message>
    <message>
        <source>No favorites yet. Long-press a channel or movie to add one.</source>
        <translation>Aún no hay favoritos. Mantenga pulsado un canal o una película para añadirlo.</translation>
    </message>
    <message>
        <source>Nothing here</source>
        <translation>No hay nada aquí</translation>
    </message>
    <message>
        <source>Nothing to continue yet</source>
        <translation>Aún no hay nada para continuar</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Reproductor</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>Privacidad</translation>
    </message>
    <message>
        <source>Subscription</source>
        <translation>Suscripción</translation>
    </message>
    <message>
        <source>Tap a past program with the replay icon to watch it (catch-up).</source>
        <translation>Toque un programa pasado con el icono de repetición para verlo (catch-up).</translation>
    </message>
    <message>
        <source>Track %1</source>
        <translation>Pista %1</translation>
    </message>
    <message>
        <source>Turn ON only if your device plays video smoothly with it. OFF is safest (always shows picture).</source>
        <translation>Actívelo solo si su dispositivo reproduce el vídeo con fluidez con él. Desactivado es lo más seguro (siempre muestra imagen).</translation>
    </message>
    <message>
        <source>Specials</source>
        <translation>Episodios especiales</translation>
    </message>
    <message>
        <source>The channel is not answering</source>
        <translation>El canal no responde</translation>
    </message>
    <message>
        <source>The provider refused this stream</source>
        <translation>El proveedor ha rechazado esta emisión</translation>
    </message>
    <message>
        <source>This is not a video stream</source>
        <translation>Esto no es una emisión de vídeo</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Conectando con %1…</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Detalles</translation>
    </message>
    <message>
        <source>Next Episode</source>
        <translation>Siguiente episodio</translation>
    </message>
    <message>
        <source>Next episode</source>
        <translation>Siguiente episodio</translation>
    </message>
    <message>
        <source>Play now</source>
        <translation>Reproducir ahora</translation>
    </message>
</context>
</TS>
